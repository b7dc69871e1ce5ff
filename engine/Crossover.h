#pragma once

#include "Settings.h"
#include "Simd.h"
#include "Svf.h"

#include <array>
#include <cstddef>

namespace tx
{

// Splits each of two channels into the low, mid and high band and the
// unprocessed remainder (the two gaps between the bands and everything above
// the high band), with five 4th-order Linkwitz-Riley split points and all-pass
// compensation so that the four outputs sum to an all-pass of the input.
// The split points glide toward the user edges in the log-frequency domain;
// update() is meant to be called every kUpdateInterval samples.
class Crossover
{
public:
    static constexpr int kPoints = 5;
    static constexpr int kUpdateInterval = 32;

    // One channel's outputs for one sample.
    struct Split
    {
        double low = 0.0;
        double mid = 0.0;
        double high = 0.0;
        double unprocessed = 0.0;
    };

    // Highest usable edge at rate fs: min(0.45 fs, 20 kHz).
    static double topFrequency(double fs) noexcept;

    // The record's five edges (xlow, midFrom, midTo, xhigh, hiTo), sanitised,
    // limited to 20 Hz .. topFrequency(fs) and forced into order with the
    // minimum spacings; when the top limit squeezes them the lower edges give way.
    static std::array<double, kPoints> conditionEdges(const Settings& s, double fs) noexcept;

    // The filters run with the widest instruction set available unless a
    // level is given; every level gives the same bits.
    void prepare(double sampleRate, simd::Level level = simd::available()) noexcept;

    // Clears every filter state; the next update() jumps to the edges at once.
    void reset() noexcept;

    // Moves the split points toward the record's edges and recomputes the
    // coefficients and gap weights if any point moved. Returns whether it did.
    bool update(const Settings& s) noexcept;

    // Runs both channels for one sample; a non-finite sample enters as 0.
    // The two channels share every instruction and never mix: each gives
    // the bits it would give alone.
    std::array<Split, 2> processStereo(double x0, double x1) noexcept;

    // A lone channel: channel 0 of processStereo with a silent channel 1.
    Split process(double x) noexcept { return processStereo(x, 0.0)[0]; }

    // processStereo for n samples of two channels (x1 null: a lone channel,
    // as process); out[i] receives sample i's splits.
    void processBlock(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
    {
        (this->*run)(x0, x1, n, out);
    }

    // Sets filter states in the denormal range to 0; called at the end of a block.
    void flushDenormals() noexcept;

    // Current (smoothed) frequency of split point n = 0..4, Hz.
    double frequency(int n) const noexcept { return hz[(std::size_t) n]; }
    double top() const noexcept { return topHz; }

    // Share (0..1) of gap g (0: low-mid, 1: mid-high, 2: above high) that
    // passes unprocessed; the rest is folded into the band below it.
    double gapWeight(int g) const noexcept { return weight[(std::size_t) g]; }

private:
    // A split point: a first section whose low- and high-pass outputs go
    // through a second one each (low-pass in lanes 0-1, high-pass in 2-3).
    struct SplitPoint
    {
        SvfPair first;
        SvfQuad second;
    };

    void recompute() noexcept;

    template <typename Function>
    void forEachSection(Function f) noexcept
    {
        for (SplitPoint& p : split)
        {
            f(p.first);
            f(p.second);
        }
        for (auto& point : allPass)
            for (SvfQuad& s : point)
                f(s);
    }

    [[gnu::always_inline]] inline std::array<Split, 2> step(Pair x) noexcept;
    [[gnu::always_inline]] inline void steps(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept;
    void runBaseline(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept;
    [[gnu::target("avx2")]] void runAvx2(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept;

    void (Crossover::*run)(const double*, const double*, int, std::array<Split, 2>*) noexcept = &Crossover::runBaseline;
    double fs = 48000.0;
    double topHz = 20000.0;
    double glide = 1.0; // fraction of the log distance covered per update
    bool initialised = false;
    std::array<double, kPoints> lnHz {};
    std::array<double, kPoints> hz {};
    std::array<double, 3> weight {};
    std::array<SplitPoint, kPoints> split {};
    // allPass[n][j]: point n's compensation of regions 2j and 2j + 1, for
    // regions below n (lanes of regions at or above n stay silent).
    std::array<std::array<SvfQuad, 2>, kPoints> allPass {};
};

} // namespace tx
