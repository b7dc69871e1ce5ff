#pragma once

#include "BandKernels.h"
#include "Lift.h"
#include "PeakFollower.h"
#include "Settings.h"
#include "Shaper.h"
#include "Smoothed.h"
#include "Svf.h"

#include <array>
#include <cstddef>

namespace tx
{

// One band of the engine behind the crossover: its smoothed controls and
// switch fades, the ADD and MELT shapers, per channel a peak follower and the
// filters that band-limit the generated harmonics, and its LIFT. The engine
// hands it a run of the crossover's band in left/right with the run's
// controls; the band takes it into its coding domain (left/right, or mid in
// channel 0 and side in channel 1) times the INPUT gain and adds its results
// to the engine's sums.
class Band
{
public:
    // One channel's result: the processed band and the clean reference (the
    // same LEVEL, LIFT and mode fade without the shaping) that DELTA subtracts.
    struct Output
    {
        double processed;
        double clean;
    };

    // Most samples run() takes.
    static constexpr int kMaxRun = 256;

    // Per-sample values of a run of samples that every band reads.
    struct RunControls
    {
        const double* input;      // INPUT gain
        const double* hardness;   // HARDNESS
        const bool* refresh;      // the shapers must be rebuilt (HARDNESS moved)
        const bool* segmentStart; // a LIFT gain segment starts
        const double* liftDb;     // LIFT amount
        // Over the whole run: whether refresh may be set anywhere (false:
        // nowhere), whether the LIFT amount is 0 (or below) throughout, and
        // whether DELTA's gain is 0 throughout (the clean references then go
        // unheard).
        bool mayRefresh = true;
        bool liftOff = false;
        bool deltaOff = false;

        RunControls from(int k) const noexcept
        {
            return { input + k, hardness + k, refresh + k, segmentStart + k, liftDb + k,
                     mayRefresh, liftOff, deltaOff };
        }
    };

    // Sums over the bands at each sample of a run, both channels of a
    // sample side by side: the processed bands, their clean references and
    // the crossover's bands, each times its SOLO gain. No clean sums (null)
    // while DELTA goes unheard.
    struct RunSums
    {
        double* wet;
        double* clean;
        double* dry;

        RunSums from(int k) const noexcept { return { wet + 2 * k, at(clean, 2 * k), dry + 2 * k }; }
        // The sums from index k on; none where there are none.
        static double* at(double* sums, int k) noexcept { return sums != nullptr ? sums + k : nullptr; }
    };

    // SOLO gain, LEVEL and SUB amount of the low band at each sample, for SUB.
    struct SubFeed
    {
        double* solo;
        double* level;
        double* amount;

        SubFeed from(int k) const noexcept { return { solo + k, level + k, amount + k }; }
    };

    // harmonicLowPassHz: the top of the generated harmonics for this band.
    void prepare(double fs, double harmonicLowPassHz, simd::Level level = simd::available());

    // Detector holds of one and a half periods of the band's lowest frequency.
    void setLowEdge(double fLow, double fs);

    // Adopts the record at once and clears every memory.
    void reset(const BandSettings& s, double soloTarget);

    // New ramp targets from the record; rampLength in samples.
    void setTargets(const BandSettings& s, int rampLength) noexcept;

    // One sample's shaping inputs, per lane (channel).
    struct ShapeInput
    {
        Pair xv;            // the band's input
        Pair xn;            // ADD's copy, normalised to a fixed level
        double inverse;     // 1 / the normalisation
        double levelLift;   // LEVEL times the LIFT gain
        std::array<double, 2> envelope; // the peak followers
    };

    // Room for one band's run, kept until the engine has collected its
    // results. Each array holds both channels of a sample side by side;
    // when both channels are shaped, x and xn start with the sample before
    // the run.
    struct Scratch
    {
        alignas(32) std::array<double, 2 * (kMaxRun + 1)> x;  // the band's input (xv)
        alignas(32) std::array<double, 2 * (kMaxRun + 1)> xn; // ADD's copy
        alignas(32) std::array<double, 2 * kMaxRun> levelLift, inverse, meltFundamental;
        alignas(32) std::array<double, 2 * kMaxRun> addDeviation, meltDeviation, harmonics, fundamentalLoss;
        alignas(32) std::array<double, 2 * kMaxRun> processed, clean;
        alignas(32) std::array<double, 4 * kMaxRun> arguments;
        alignas(32) std::array<double, 4 * kMaxRun> antiderivatives;
        // Sample by sample (runShapedEach): the inputs and results.
        std::array<ShapeInput, kMaxRun> input;
        std::array<std::array<Output, 2>, kMaxRun> out;
        // While SOLO or the stereo mode move: their values at each sample.
        bool eachSample = false;
        std::array<double, kMaxRun> soloGain;
        std::array<bool, kMaxRun> midSide;
    };

    // How a run of samples goes through the band: sample by sample
    // (eachSample) while SOLO moves or a ramp or switch fade runs, and while
    // shaping when the shapers are rebuilt, not driven or shape no channel;
    // else with the controls holding still: with HEAT at 0 (unshaped), with
    // both channels shaped (shapedBoth) or shaped channel by channel
    // (shapedEach).
    enum class Path
    {
        eachSample,
        unshaped,
        shapedEach,
        shapedBoth,
    };
    Path pathOf(double soloTarget, const RunControls& controls, int numChannels, int length) const noexcept;

    // Whether a run on the path takes its detectors from detectors(), run
    // ahead of it.
    static bool detectsAhead(Path path) noexcept { return path == Path::unshaped || path == Path::shapedBoth; }

    // A band's run whose detectors run ahead: its path and crossover band
    // (as run() takes them) and its room.
    struct Detecting
    {
        Band* band;
        Path path;
        const double* dry;
        Scratch* scratch;
    };

    // The detectors of the runs of count (0 to 3) bands whose paths
    // detectsAhead(), at once, so that their chains from sample to sample
    // overlap: into each band's room, every sample's input in its coding
    // domain, LEVEL times its LIFT gain, its followers' envelopes and, when
    // shaping, ADD's copy with its inverse gains. Each band's detectors take
    // exactly the steps they would alone.
    static void detectors(const Detecting* runs, int count, const RunControls& controls, int numChannels,
                          int length) noexcept;

    // A run of samples (at most kMaxRun) on the path pathOf() gave, into
    // scratch: per sample advance(), LIFT on the band's coding domain and
    // process(). When the path detectsAhead(), detectors() must have run
    // for it. dry: the crossover's band, both channels of a sample side by
    // side (channel 1 silent in mono); sub (low band only, else null)
    // receives its values. Returns true when the run's harmonics still
    // await their filters: then filterHarmonics() and finishShaped()
    // complete it. collect() adds the results to the sums.
    bool run(Path path, const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
             const double* dry, int numChannels, int length, const SubFeed* sub, Scratch& scratch) noexcept;

    // The harmonic filters of the runs of count (1 to 3) bands at once, so
    // that their chains from sample to sample overlap.
    static void filterHarmonics(Band* const* bands, Scratch* const* scratch, int count, int length) noexcept;
    void finishShaped(int length, Scratch& scratch) noexcept;

    // The run's results, the mid/side ones back in left/right, added to the
    // sums times the SOLO gain.
    void collect(const Scratch& scratch, const double* dry, int numChannels, int length,
                 const RunSums& sums) const noexcept;

    // Sets decayed states to 0 at the end of a block.
    void flushDenormals() noexcept;

    // Whether silence in, with the record s, the SOLO target and the LIFT
    // amount holding still, gives silence out and leaves every state as it
    // is: nothing ramps or fades, and the filters, detectors and previous
    // inputs hold nothing.
    bool atRest(const BandSettings& s, double soloTarget, double liftDb) const noexcept;

    double subAmount() const noexcept { return sub.current; }

    double envelope(int channel) const noexcept { return channels[(std::size_t) channel].follower.envelope; }

private:
    struct Channel
    {
        double meltAmplitude = -1.0;  // A of the last MELT lookup (-1: none)
        double meltFundamental = 1.0; // F at that amplitude
        PeakFollower follower;
    };

    // MID leaves the side (channel 1) clean, SIDE the mid (channel 0); a lone
    // channel is shaped unless SIDE.
    bool isShaped(int channel, int numChannels) const noexcept
    {
        if (numChannels < 2)
            return currentMode != 3;
        return !(currentMode == 2 && channel == 1) && !(currentMode == 3 && channel == 0);
    }
    void refreshShapers(double hardness) noexcept;

    // The per-sample control step: SOLO gain, type and mode fades (a mode
    // switch clears the band's memories), ramps, and the shapers' parameters
    // whenever HEAT, EVEN/ODD or the type moved or refresh is set.
    void advance(const BandSettings& s, double soloTarget, double fadeStep, double hardness, bool refresh) noexcept;

    // Shapes one sample of each of the first numChannels (1 or 2) channels;
    // x in the band's coding domain, times INPUT. A channel the stereo mode
    // leaves alone passes through clean, without LEVEL and LIFT.
    void process(const double* x, int numChannels, Output* out) noexcept;

    // The steps of process(): the followers and clean outputs, and whether
    // any channel is shaped (then in and active are set); the curve's
    // antiderivatives of ADD's (Ha) and MELT's (Hm) copies; the shaping.
    bool beginSample(const double* x, int numChannels, Output* out, ShapeInput& in, Lanes& active) noexcept;
    void antiderivativesOf(const ShapeInput& in, Lanes active, Pair& Ha, Pair& Hm) const noexcept;
    void shapeSample(const double* x, int numChannels, const ShapeInput& in, Lanes active, Pair Ha, Pair Hm,
                     Output* out) noexcept;

    // The steps of run() around process(): sample j's input in the band's
    // coding domain (inputAt() stores it in x, and LIFT's detector hears
    // it); the values SUB takes at sample j, or over the run.
    static Pair codingInput(double gain, const double* dry, int n, bool midSide, int j) noexcept;
    void inputAt(const RunControls& controls, const double* dry, int n, int j, double* x) noexcept;
    void feedAt(const SubFeed* feed, int j) const noexcept;
    void feedRun(const SubFeed* feed, int length) const noexcept;
    // run() sample by sample.
    void runEachSample(const BandSettings& s, double soloTarget, double fadeStep, const RunControls& controls,
                       const double* dry, int n, int length, const SubFeed* feed, Scratch& scratch) noexcept;
    // run() while nothing ramps or fades: with HEAT at 0, and shaping (with
    // both channels shaped, or otherwise sample by sample). The first two
    // take their detectors' results from scratch.
    template <int N>
    void runUnshaped(const RunControls& controls, int length, Scratch& scratch) noexcept;
    template <int N>
    void runShapedEach(const RunControls& controls, const double* dry, int length, Scratch& scratch) noexcept;
    void runShapedBoth(const RunControls& controls, int length, Scratch& scratch) noexcept;
    // detectors() for N channels and Count bands, compiled for each
    // instruction set (the same bits).
    template <int N>
    static void detectorsOf(const Detecting* runs, int count, const RunControls& controls, int length) noexcept;
    template <int N, int Count>
    static void detectorsAt(const Detecting* runs, const RunControls& controls, int length) noexcept;
    template <int N, int Count, simd::Level Instructions>
    [[gnu::always_inline]] static inline void detectorSteps(const Detecting* runs, const RunControls& controls,
                                                            int length) noexcept;
    template <int N, int Count>
    static void detectorsBaseline(const Detecting* runs, const RunControls& controls, int length) noexcept;
    template <int N, int Count>
    [[gnu::target("avx2")]] static void detectorsAvx2(const Detecting* runs, const RunControls& controls,
                                                      int length) noexcept;
    template <int N, int Count>
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] static void
    detectorsAvx512(const Detecting* runs, const RunControls& controls, int length) noexcept;
    // One band's followers and LIFT while detectorSteps() steps them, and
    // the rest of its part there: its run's settings and the values of a
    // stretch of samples around the chains.
    template <int N, simd::Level Instructions>
    struct DetectorChains;
    template <int N, simd::Level Instructions>
    struct DetectorRun;
    // Their steps around the detectors' chains, over count (at most 8)
    // samples: each sample's input in the band's coding domain into x (as
    // codingInput() gives it, with gains the INPUT gains), and per sample
    // both channels' magnitudes and, in the first of two places, the louder
    // heard channel; LEVEL times the LIFT gains into levelLift; ADD's
    // normalised copy of x and its inverse gains from LIFT's smoothed
    // envelopes.
    // V: the vectors of whole samples they take (Pair or Quad).
    template <int N, typename V>
    [[gnu::always_inline]] static inline void detectorInputs(const double* gains, const double* dry, bool midSide,
                                                             PairMask heardLanes, int count, double* x,
                                                             double* magnitudes, double* louder) noexcept;
    template <typename V>
    [[gnu::always_inline]] static inline void levelGains(double level, const double* gains, int count,
                                                         double* levelLift) noexcept;
    template <typename V>
    [[gnu::always_inline]] static inline void normaliseAdd(const double* x, const double* smoothed, int count,
                                                           double* xn, double* inverse) noexcept;
    // The other steps of the runs: MELT's fundamental gain for each
    // envelope value (both channels of a sample side by side), in place; the
    // curve's antiderivatives of the parts asked for over the run (returning
    // the spacing of one part's values in Pairs); the deviations from them
    // (the first sample's as process() takes it).
    void meltFundamentals(int length, double* values) noexcept;
    // Whether each channel's values (both channels side by side) are the same all run long.
    static bool envelopesHoldStill(const double* values, int length) noexcept;
    int antiderivatives(int length, bool ofAdd, bool ofMelt, const LaneFlags<Quad>& wanted,
                        Scratch& scratch) const noexcept;
    // The deviations of a run with both channels shaped when every one of
    // them comes from the curve's series, which needs no antiderivative;
    // false, leaving the shaper as it was, when one does not.
    bool seriesDeviations(Shaper& shaper, const double* v, int length, double* out) const noexcept;
    void deviations(Shaper& shaper, const double* v, const double* H, int stride, int length,
                    double* out) const noexcept;
    // Forgets one channel's previous inputs (anti-aliasing and mid-points).
    void clearInputs(int channel) noexcept;
    void clearMemories() noexcept;

    Smoothed melt;    // MELT 0..1
    Smoothed heat;    // HEAT 0..24 dB
    Smoothed evenOdd; // EVEN/ODD 0..1
    Smoothed gain;    // LEVEL, linear
    Smoothed sub;     // SUB 0..1 (low band only)
    double solo = 1.0;
    double typeFade = 1.0;
    double modeFade = 1.0;
    int currentType = 0;
    int currentMode = 0;
    bool settled = false; // no ramp or switch fade in this block: advance() has nothing to move
    const BandKernels* kernels = &BandKernels::at(simd::Level::baseline);
    simd::Level detectorSet = simd::Level::baseline; // the detectors' instruction set

    Shaper addShaper;
    Shaper meltShaper;
    // The curve at its operating point, with what it was built from: a HEAT
    // ramp only moves the drive, so the curve is rebuilt only when the type,
    // EVEN/ODD or HARDNESS moved.
    TipoCurva::Deviation curve;
    double curveHardness = -1.0; // -1: not built yet
    double drive = 0.0;         // k
    double addFundamental = 1.0; // F0: fundamental gain at the ADD reference amplitude

    std::array<Channel, 2> channels {};
    // The shaping chain of both channels, one per lane.
    Pair previousNormalised {}; // ADD input, normalised
    Pair previousInput {};      // MELT input
    SvfMap<Pair> highPass;      // 10 Hz: keeps the curve's DC out
    SvfMap<Pair> lowPass;       // the band's harmonic limit
    Lift lift;
};

} // namespace tx
