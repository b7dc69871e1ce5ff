#pragma once

#include "FirKernels.h"

#include <array>
#include <cstddef>

namespace tx
{

// True-peak estimate of one channel: the signal is interpolated to a higher
// rate by windowed-sinc filters and every local maximum of magnitude is
// refined with a parabola. Up to 100 kHz a long half-sample stage (2x) feeds a
// 16-tap stage of four phases (x4), 8x in all; above 100 kHz only the short
// stage runs, with two phases. Single precision throughout, fixed storage.
//
// Work runs a block at a time: each stage filters a run of inputs into a run
// of outputs, and only local maxima that could raise the block's reading get
// their parabola (its vertex never lies above 1.25 times the middle value).
//
// A non-finite input is not filtered out: it spreads through the histories, so
// results are meaningless until it has left them (at most taps() + 16 further
// input samples), after which the detector reads correctly again.
class TruePeakDetector
{
public:
    // Each of n windows' largest magnitude over its phases into most[t], for
    // as many whole vectors of windows as n holds; returns how many windows
    // that was and raises largest to the largest of them.
    using WindowMaxima = int (*)(const float* const* phase, int n, float* most, float& largest) noexcept;

    static constexpr int kMaxTaps = 256;
    static constexpr int kShortTaps = 16;
    static constexpr int kMaxPhases = 4;

    // Chooses the stages for the rate, builds the coefficients and clears all
    // state. The interpolators run with the widest instruction set available.
    void prepare(double sampleRate) noexcept;

    // The same, with the interpolators at a given instruction-set level.
    void prepare(double sampleRate, simd::Level level) noexcept;

    // Largest magnitude among the interpolated values produced for x,
    // parabola peaks included. The estimate lags x by the stages' group delay.
    float process(float x) noexcept { return process(&x, 1); }

    // The same for n samples: the largest reading among them.
    float process(const float* x, int n) noexcept;

    // The same for samples in double precision, rounded to single first.
    float process(const double* x, int n) noexcept;

    // The same for n zero samples.
    float processZeros(int n) noexcept;

    // Takes n samples (rounded to single precision) without measuring them,
    // at a fraction of the cost: the detector only keeps its latest inputs
    // (the last settleLength(), which it keeps while measuring too). The
    // next measuring call first runs those through cleared stages, which
    // leaves every history as if all had been measured, so from then on
    // the readings are the same bits.
    void follow(const double* x, int n) noexcept;
    void followZeros(int n) noexcept;

    bool longStageOn() const noexcept { return longOn; }
    int phases() const noexcept { return numPhases; }
    int taps() const noexcept { return numTaps; }

    // Half-sample interpolator; the first taps() entries are in use.
    const std::array<float, kMaxTaps>& longCoefficients() const noexcept { return longCoef; }
    // Taps of fractional phase p = 1..phases() - 1.
    const std::array<float, kShortTaps>& shortCoefficients(int p) const noexcept { return shortCoef[(std::size_t) p - 1]; }

private:
    static constexpr int kChunk = 512; // input samples per pass through the stages

    // Appends values to a history that keeps its last keep entries in front
    // of new ones; returns where the first window of the new values starts.
    static int append(float* history, int capacity, int& fill, int keep, const float* values, int n) noexcept;

    // Runs the stages over at most kChunk samples; returns the number of
    // short-stage windows, each giving phases() interpolated values.
    int interpolate(const float* x, int n) noexcept;
    // Runs the short stage over n values; returns n, its number of windows.
    int runShortStage(const float* v, int n) noexcept;
    // The largest reading among the values of n windows, given best so far.
    float scan(int n, float best) noexcept;
    template <int Phases>
    float scanPhases(int n, float best) noexcept;

    // Zero inputs after which every history and the last values hold only
    // zeros: the long stage's window, the short stage's (two values per
    // input) and the two values the parabola keeps, with room to spare. As
    // many inputs of any kind fill every history with their own values.
    int settleLength() const noexcept { return numTaps + 2 * kShortTaps + 2; }
    static constexpr int kMaxSettle = kMaxTaps + 2 * kShortTaps + 2;

    // Empties the histories and the last values, as prepare() leaves them.
    void clear() noexcept;
    // Appends n followed samples to the kept ones (at most settleLength()).
    void keep(const float* x, int n) noexcept;
    // After following: replays the kept samples, unmeasured.
    void catchUp() noexcept;
    // process() of n single-precision samples once caught up and kept.
    float measure(const float* x, int n) noexcept;

    const FirKernels<float>* kernels = &FirKernels<float>::at(simd::Level::baseline);
    WindowMaxima windowMaxima4 = nullptr; // for four phases, at the level prepared
    WindowMaxima windowMaxima2 = nullptr; // for two
    // Consecutive zero inputs up to the last one (counted up to a bound):
    // once settleLength() of them have passed, zero inputs read 0 and leave
    // every history as it is, so they need no filtering.
    int silentRun = 0;
    bool longOn = true;
    int numPhases = kMaxPhases;
    int numTaps = kMaxTaps;
    int longFill = 0;
    int shortFill = 0;
    alignas(32) std::array<float, kMaxTaps> longCoef {};
    alignas(32) std::array<std::array<float, kShortTaps>, kMaxPhases - 1> shortCoef {};
    // Histories: the last taps - 1 inputs of a stage, then the new ones.
    alignas(32) std::array<float, kMaxTaps + 4 * kChunk> longHist {};
    alignas(32) std::array<float, kShortTaps + 8 * kChunk> shortHist {};
    // One pass's outputs: the half-sample values, the short stage's input
    // (original and half-sample values in turn) and each fractional phase's
    // outputs; phaseStart points at each phase's run of values, phase 0
    // being element 7 of the short stage's windows.
    alignas(32) std::array<float, kChunk> singleInput {}; // a run of double-precision input, rounded
    alignas(32) std::array<float, kChunk> halfSample {};
    alignas(32) std::array<float, 2 * kChunk> shortInput {};
    alignas(32) std::array<std::array<float, 2 * kChunk>, kMaxPhases - 1> phaseOut {};
    std::array<const float*, kMaxPhases> phaseStart {};
    // Each window's largest magnitude over its phases.
    alignas(16) std::array<float, 2 * kChunk + 16> windowMost {};
    // The last two interpolated values of the previous pass, oldest first,
    // for the parabola.
    std::array<float, 2> lastValues {};
    // The latest inputs, oldest first, and their count; following: whether
    // the histories lag behind them.
    bool following = false;
    int keptCount = 0;
    alignas(32) std::array<float, kMaxSettle> kept {};
};

} // namespace tx
