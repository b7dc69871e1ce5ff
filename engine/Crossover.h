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
//
// A run of samples goes through the points as a pipeline: in one step point n
// works on the sample n steps (with AVX-512, 2 n steps) behind point 0, so the
// five points (and the compensation each applies) never wait for each other
// within a step, and each step's filters only wait on their own earlier state. Every sample
// still meets the same filters with the same coefficients in the same order
// as if it went through alone.
class Crossover
{
public:
    static constexpr int kPoints = 5;
    static constexpr int kUpdateInterval = 32;
    // Most samples the filters run at a time, and the reach of update().
    static constexpr int kMaxRun = 256;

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

    // Share of each gap (low-mid, mid-high, above high) that passes
    // unprocessed, from the split points hz and the top frequency.
    static std::array<double, 3> gapWeights(const std::array<double, kPoints>& hz, double top) noexcept;

    // The filters run with the widest instruction set available unless a
    // level is given; every level gives the same bits.
    void prepare(double sampleRate, simd::Level level = simd::available()) noexcept;

    // Clears every filter state; the next update() jumps to the edges at once.
    void reset() noexcept;

    // Moves the split points toward the record's edges and recomputes the
    // coefficients and gap weights if any point moved. Returns whether it did.
    // The new coefficients and weights apply from sample `at` (0 .. kMaxRun - 1)
    // of the next processBlock() call on; at most one update per
    // kUpdateInterval samples of that run.
    bool update(const Settings& s, int at = 0) noexcept;

    // Runs both channels for one sample; a non-finite sample enters as 0.
    // The two channels share every instruction and never mix: each gives
    // the bits it would give alone.
    std::array<Split, 2> processStereo(double x0, double x1) noexcept;

    // A lone channel: channel 0 of processStereo with a silent channel 1.
    Split process(double x) noexcept { return processStereo(x, 0.0)[0]; }

    // processStereo for n samples of two channels (x1 null: a lone
    // channel, as process); out[i] receives sample i's splits.
    void processBlock(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept;

    // The same outputs laid out per region: sample i's two channels side by
    // side at 2 i of each array. With a lone channel, channel 1 holds what
    // the network gives for a silent one.
    struct Regions
    {
        double* low;
        double* mid;
        double* high;
        double* unprocessed;
    };
    void processBlock(const double* x0, const double* x1, int n, const Regions& out) noexcept;

    // Sets filter states in the denormal range to 0; called at the end of a block.
    void flushDenormals() noexcept;

    // Whether, with the record's edges, silence in gives silence out and
    // changes nothing: every filter state 0 and every point on its edge.
    bool atRest(const Settings& s) const noexcept;

    // Current (smoothed) frequency of split point n = 0..4, Hz.
    double frequency(int n) const noexcept { return hz[(std::size_t) n]; }
    double top() const noexcept { return topHz; }

    // Share (0..1) of gap g (0: low-mid, 1: mid-high, 2: above high) that
    // passes unprocessed; the rest is folded into the band below it.
    double gapWeight(int g) const noexcept { return weight[(std::size_t) g]; }

private:
    // The coefficients of every point and the gap weights from one update on.
    struct Tuning
    {
        int at = 0; // first sample of the run they apply to
        std::array<SvfSection, kPoints> points {};
        std::array<double, 3> weight {};
    };

    // Pipeline stage k (point k, and its compensation of the regions below)
    // takes its tuning lag k steps after the sample it applies from.
    struct Event
    {
        int step;
        int stage;
        const Tuning* tuning;
    };

    // The filters, several stages side by side in the lanes of a section,
    // so that each section's input is, as far as can be, a section's output
    // of the step before as it stands: the first sections of points 0 and
    // 2 (A) and of points 1 and 3 (B), their second sections (the low-pass
    // of the first's low-pass, the high-pass of its high-pass), and those
    // of point 4, its second in one section (low-pass in lanes 0-1,
    // high-pass in 2-3); the compensation of region 0 by point 1 next to
    // region 2 by point 3, regions 0 and 1 by point 2, by point 3, and all
    // four regions by point 4.
    struct Filters
    {
        SvfQuad firstA, firstB;
        SvfQuad secondLowA, secondHighA, secondLowB, secondHighB;
        SvfPair firstTop;
        SvfQuad secondTop;
        SvfQuad allPassOddRegions, allPass2, allPass3, allPass4Low, allPass4High;
        // The gap weights of the top stage's sample: the share of gaps 0 and 1
        // (lanes 0-1, 2-3) and of gap 2 that passes unprocessed, and the rest.
        Quad shareLowMid {}, keepLowMid {};
        Pair shareHigh {}, keepHigh {};

        // Stage `stage` takes its coefficients (and the top stage the gap weights) from t.
        // Always inlined: a call would take the address of a run's local
        // copy of the filters, and the compiler would then have to assume
        // that the outputs' stores may change its states, keeping them in
        // memory instead of registers from one step to the next.
        [[gnu::always_inline]] inline void retune(int stage, const Tuning& t) noexcept;

        // Puts sample i's outputs into out, from the regions with point 4's
        // compensation (regions 0 and 2, the low and mid bands, and the
        // gaps above each) and the outputs of its second section.
        template <typename Out>
        [[gnu::always_inline]] void combine(const Out& out, int i, Quad lowerRegions, Quad gaps, Quad lp4,
                                            Quad hp4) const noexcept
        {
            const Pair u4 = lowerHalf(lp4), r = upperHalf(hp4);
            const Quad lowMid = lowerRegions + keepLowMid * gaps;
            const Quad sharedGaps = shareLowMid * gaps;
            const Pair high = u4 + keepHigh * r;
            const Pair unprocessed = lowerHalf(sharedGaps) + upperHalf(sharedGaps) + shareHigh * r;
            out.put(i, lowMid, high, unprocessed);
        }

        template <typename Function>
        void forEachSection(Function f) noexcept
        {
            eachSection(*this, f);
        }
        template <typename Function>
        void forEachSection(Function f) const noexcept
        {
            eachSection(*this, f);
        }
        template <typename Self, typename Function>
        static void eachSection(Self& self, Function f) noexcept
        {
            f(self.firstA);
            f(self.firstB);
            f(self.firstTop);
            f(self.secondLowA);
            f(self.secondHighA);
            f(self.secondLowB);
            f(self.secondHighB);
            f(self.secondTop);
            f(self.allPassOddRegions);
            f(self.allPass2);
            f(self.allPass3);
            f(self.allPass4Low);
            f(self.allPass4High);
        }
    };

    // Where a run's outputs go: Split records or Regions.
    struct SplitWriter;
    struct RegionWriter;

    // The logs of the record's edges, conditioned.
    const std::array<double, kPoints>& logTargets(const Settings& s) noexcept;
    void recompute() noexcept;
    int scheduleEvents(int n, int lag,
                       std::array<Event, kPoints * (kMaxRun / kUpdateInterval + 1)>& events) const noexcept;

    // A run's steps go through the filters in one of two arrangements (a
    // Network: the Quad form, compiled for the baseline and for AVX2, and
    // the Oct form for AVX-512): point 0 takes input sample `step`, point k
    // sample step - kLag k (the Network's lag); the top stage completes
    // sample step - 4 kLag. Partial steps (filling and draining the
    // pipeline) leave the stages whose sample lies outside the run untouched.
    template <bool Fused>
    class QuadNetwork;
    class OctNetwork;
    // The run's samples as they enter: both channels of sample j (channel 1
    // silent without x1) at inputs[j], a non-finite one as 0.
    [[gnu::always_inline]] static inline void finiteInputs(const double* x0, const double* x1, int n,
                                                           Pair* inputs) noexcept;
    template <typename Network, typename Out>
    [[gnu::always_inline]] inline void steps(const double* x0, const double* x1, int n, const Out& where) noexcept;
    template <typename Out>
    void processRuns(const double* x0, const double* x1, int n, const Out& out) noexcept;
    template <typename Out>
    void runBaseline(const double* x0, const double* x1, int n, const Out& out) noexcept;
    template <typename Out>
    [[gnu::target("avx2,fma")]] void runAvx2(const double* x0, const double* x1, int n, const Out& out) noexcept;
    template <typename Out>
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,fma")]] void runAvx512(const double* x0, const double* x1, int n,
                                                                           const Out& out) noexcept;

    simd::Level level = simd::Level::baseline; // the filters' instruction set
    double fs = 48000.0;
    double topHz = 20000.0;
    double glide = 1.0; // fraction of the log distance covered per update
    bool initialised = false;
    std::array<double, kPoints> lnHz {};
    // The record's edges logTargets() last conditioned, and their logs.
    bool targetsValid = false;
    std::array<double, kPoints> targetEdges {};
    std::array<double, kPoints> lnTarget {};
    std::array<double, kPoints> hz {};
    std::array<double, 3> weight {};
    // Updates waiting for the next run, in order of their first sample.
    std::array<Tuning, kMaxRun / kUpdateInterval + 1> pending {};
    int pendingCount = 0;

    Filters filters;
};

} // namespace tx
