#pragma once

#include "Settings.h"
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

    void prepare(double sampleRate) noexcept;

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

    // Sets filter states in the denormal range to 0; called at the end of a block.
    void flushDenormals() noexcept;

    // Current (smoothed) frequency of split point n = 0..4, Hz.
    double frequency(int n) const noexcept { return hz[(std::size_t) n]; }
    double top() const noexcept { return topHz; }

    // Share (0..1) of gap g (0: low-mid, 1: mid-high, 2: above high) that
    // passes unprocessed; the rest is folded into the band below it.
    double gapWeight(int g) const noexcept { return weight[(std::size_t) g]; }

private:
    struct SplitPoint
    {
        SvfPair a, b, c;
    };

    void recompute() noexcept;

    template <typename Function>
    void forEachSection(Function f) noexcept
    {
        for (SplitPoint& p : split)
        {
            f(p.a);
            f(p.b);
            f(p.c);
        }
        for (auto& point : allPass)
            for (SvfPair& s : point)
                f(s);
    }

    double fs = 48000.0;
    double topHz = 20000.0;
    double glide = 1.0; // fraction of the log distance covered per update
    bool initialised = false;
    std::array<double, kPoints> lnHz {};
    std::array<double, kPoints> hz {};
    std::array<double, 3> weight {};
    std::array<SplitPoint, kPoints> split {};
    // allPass[n][k]: point n's compensation of region k, for k < n.
    std::array<std::array<SvfPair, kPoints - 1>, kPoints> allPass {};
};

} // namespace tx
