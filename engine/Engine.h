#pragma once

#include "Band.h"
#include "Crossover.h"
#include "LinearCrossover.h"
#include "Settings.h"
#include "Smoothed.h"
#include "SoftClipper.h"
#include "SubOctave.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tx
{

// The whole saturation process for one sample rate. A plain value object:
// prepare() while no audio runs, then process() on the audio thread with the
// settings record copied in before each call.
class Engine
{
public:
    // Least allowed ratio of each user edge to the one below it, in the order
    // xlow, mid_from, mid_to, xhigh, hi_to (entry 0 is never consulted).
    static constexpr std::array<double, 5> kEdgeRatio { 1.0, 1.0, 2.0, 1.0, 1.2599210498948732 };

    static constexpr int kBands = 3;

    // Sets every rate-dependent coefficient, builds (or attaches) the shared
    // shaper tables and ends with reset().
    void prepare(double sampleRate);

    // Adopts the settings at once, without ramps, and clears every state.
    // The crossover's phase (the record's fase) changes only here.
    void reset();

    // Processes the first two channels in place; further channels are left
    // alone. A block of 0 samples only takes the new settings as ramp targets.
    void process(double* const* channels, int numChannels, int numSamples);

    // Linear peak-follower envelope of one band (0..2) and channel (0..1),
    // after INPUT and in the band's coding domain; valid after process().
    double envelope(int band, int channel) const { return bands[(std::size_t) band].envelope(channel); }

    double sampleRate() const { return fs; }

    // Whether the engine is at rest for its settings record: a silent block
    // of numChannels channels would give silence out and leave every state
    // as it is but the sample count. skip() then stands for process() of
    // such a block.
    bool atRest(int numChannels) const noexcept;
    void skip(int numSamples) noexcept { sampleCounter += (std::uint32_t) numSamples; }

    const Crossover& crossover() const { return xover; }

    // Whether the linear-phase crossover splits the bands (since the last reset).
    bool linearPhase() const { return useLinear; }

    // Samples the output lags the input by, at the engine's rate: the
    // linear-phase crossover's delay, or 0.
    int latency() const { return useLinear ? linear.latency() : 0; }

    Settings settings;

private:
    static constexpr int kRun = Crossover::kMaxRun;

    void setTargets() noexcept;
    // The steps of one run of samples after the crossover: the global
    // controls at each sample, the bands (taking the low edges of the run's
    // crossover updates), SUB, and the clipper, MIX and DELTA into the
    // channels from sample `start` on.
    void stepControls(int length) noexcept;
    // Whether no global control ramps or fades, and stepControls() then.
    bool controlsHoldStill() const noexcept;
    void holdControls(int length) noexcept;
    // The run's marks of the samples where a LIFT gain segment starts; moves
    // the sample count on.
    void markSegments(int length) noexcept;
    // The linear-phase crossover's outputs laid out per band, as the
    // minimum-phase one lays them itself; channel 1 silent in mono.
    void layOutBands(int n, int length) noexcept;
    void silenceChannel1(int length) noexcept;
    void runBands(int n, int length, int edgeCount) noexcept;
    // The bands over samples from .. from + length - 1, between two updates
    // of the crossover.
    void runPiece(int n, int from, int length) noexcept;
    // Each band's path through the piece; the detectors of the bands whose
    // paths take theirs ahead run here, together, so that their chains overlap.
    std::array<Band::Path, kBands> detectAhead(const Band::RunControls& controls, int n, int from,
                                               int length) noexcept;
    void runSub(int n, int length) noexcept;
    void mixOutput(double* const* channels, int n, int start, int length) noexcept;
    // mixOutput()'s last step, with DELTA's difference taken or not.
    template <bool Delta>
    void mixSamples(double* const* channels, int n, int start, int length) noexcept;
    void clipRun(int n, int length) noexcept;
    // Moves the crossover at once (after reset) and the bands' low edges with it.
    void updateCrossovers() noexcept;
    // The run's splits from the crossover in use, with the bands' low edges
    // scheduled as the split points move; returns how many edge changes.
    int split(double* const* channels, int n, int start, int length) noexcept;
    std::array<double, kBands> lowEdges() const noexcept;
    double splitFrequency(int point) const noexcept;
    void setLowEdges(const std::array<double, kBands>& hz) noexcept;
    bool anySolo() const noexcept;
    double soloTarget(int band) const noexcept;

    double fs = 48000.0;
    int rampLength = 1;    // samples of a 20 ms ramp
    double fadeStep = 1.0; // per-sample step of a 10 ms switch fade

    Crossover xover;
    LinearCrossover linear;
    bool useLinear = false;
    std::uint32_t sampleCounter = 0; // wraps at a multiple of the update interval

    Smoothed input;   // INPUT, linear
    Smoothed mix;     // MIX 0..1
    Smoothed hardness; // HARDNESS 0..1
    Smoothed ceiling; // CEILING, linear
    Smoothed clip;    // CLIP 0..1
    Smoothed liftDb;  // LIFT 0..12 dB
    double deltaGain = 0.0;
    double noSoloGain = 1.0; // the unprocessed gaps, muted while a band is soloed
    // The block's switch targets, from the settings record.
    double deltaTarget = 0.0;
    double noSoloTarget = 1.0;
    std::array<double, kBands> soloTargets {};
    // The linear-phase crossover's outputs for the current run, and the
    // bands' low edges from each of the run's crossover updates on.
    std::array<std::array<Crossover::Split, 2>, kRun> splits {};
    struct EdgeChange
    {
        int at;
        std::array<double, kBands> hz;
    };
    std::array<EdgeChange, kRun / Crossover::kUpdateInterval> edgeChanges {};

    // The current run, sample by sample; the signals with both channels of
    // a sample side by side (channel 1 silent in mono), as the bands take them.
    using RunValues = std::array<double, kRun>;
    using RunFlags = std::array<bool, kRun>;
    using RunPairs = std::array<double, 2 * kRun>;
    struct Run
    {
        // The global controls.
        RunValues input, mix, hardness, ceiling, clip, liftDb, delta, noSolo;
        RunFlags refresh, segmentStart;
        // DELTA's gain is 0 on every sample of the run: the clean references
        // go unheard, and their sums are neither taken nor cleared.
        bool deltaOff = true;
        // The crossover's bands and unprocessed remainder.
        alignas(32) std::array<RunPairs, kBands> dry;
        alignas(32) RunPairs unprocessed;
        // The bands' sums (0 outside the current run's steps) and what SUB
        // takes from the low band.
        alignas(32) RunPairs wet;
        alignas(32) RunPairs clean;
        alignas(32) RunPairs drySum;
        RunValues subSolo, subLevel, subAmount, subInput, subTone;
        // The processed bands with SUB, then clipped; both channels through
        // the clipper at once, or one channel at a time: its input, over the
        // ceiling, and clipped.
        alignas(32) RunPairs withSub;
        alignas(32) RunPairs clippedPairs;
        RunValues channelWet, overCeiling, clipped;
    };
    Run run {};
    // What the run's arrays hold from earlier runs: the held controls'
    // values (in holdControls()'s order) over the first `length` samples,
    // with refresh clear after sample 0 (length 0: nothing), and the
    // segment marks of a run starting at `phase` within an update interval.
    struct HeldControls
    {
        int length = 0;
        std::array<double, 8> values {};
    };
    HeldControls held;
    struct SegmentMarks
    {
        int phase = -1;
        int length = 0;
    };
    SegmentMarks segments;
    // One band's room each: the bands' runs are finished together.
    std::array<Band::Scratch, kBands> bandScratch {};
    static_assert(kRun <= Band::kMaxRun, "a run must fit the bands' room");

    std::array<Band, kBands> bands {};
    SubOctave sub;
    std::array<SoftClipper, 2> clippers {};
    bool wideClipper = false; // the clippers run with AVX2
    bool shapersValid = false;
};

} // namespace tx
