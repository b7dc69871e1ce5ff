#pragma once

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
// A non-finite input is not filtered out: it spreads through the histories, so
// results are meaningless until it has left them (at most taps() + 16 further
// input samples), after which the detector reads correctly again.
class TruePeakDetector
{
public:
    static constexpr int kMaxTaps = 256;
    static constexpr int kShortTaps = 16;
    static constexpr int kMaxPhases = 4;

    // Chooses the stages for the rate, builds the coefficients and clears all state.
    void prepare(double sampleRate) noexcept;

    // Largest magnitude among the interpolated values produced for x,
    // parabola peaks included. The estimate lags x by the stages' group delay.
    float process(float x) noexcept;

    bool longStageOn() const noexcept { return longOn; }
    int phases() const noexcept { return numPhases; }
    int taps() const noexcept { return numTaps; }

    // Half-sample interpolator; the first taps() entries are in use.
    const std::array<float, kMaxTaps>& longCoefficients() const noexcept { return longCoef; }
    // Taps of fractional phase p = 1..phases() - 1.
    const std::array<float, kShortTaps>& shortCoefficients(int p) const noexcept { return shortCoef[(std::size_t) p - 1]; }

private:
    float runShortStage(float v) noexcept;
    float peakTest(float z) noexcept;

    bool longOn = true;
    int numPhases = kMaxPhases;
    int numTaps = kMaxTaps;
    int longIndex = 0;
    int shortIndex = 0;
    alignas(16) std::array<float, kMaxTaps> longCoef {};
    alignas(16) std::array<std::array<float, kShortTaps>, kMaxPhases - 1> shortCoef {};
    alignas(16) std::array<float, 2 * kMaxTaps> longHist {};
    alignas(16) std::array<float, 2 * kShortTaps> shortHist {};
    float y1 = 0.0f;
    float y2 = 0.0f;
};

} // namespace tx
