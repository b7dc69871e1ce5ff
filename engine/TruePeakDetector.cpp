#include "TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tx
{

namespace
{

constexpr double kPi = 3.141592653589793;

// Dot product of two contiguous runs; n must be a multiple of 8. Eight
// separate partial sums make the order of additions explicit, so the compiler
// may keep them in two four-wide vector registers without fast-math.
float dot(const float* a, const float* b, int n) noexcept
{
    constexpr int kLanes = 8;
    float acc[kLanes] = {};
    for (int i = 0; i < n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            acc[j] += a[i + j] * b[i + j];
    for (int j = 0; j < kLanes / 2; ++j)
        acc[j] += acc[j + kLanes / 2];
    return (acc[0] + acc[2]) + (acc[1] + acc[3]);
}

double sinc(double t) noexcept
{
    // t is never an integer here: every tap sits between input samples.
    return std::sin(kPi * t) / (kPi * t);
}

} // namespace

void TruePeakDetector::prepare(double sampleRate) noexcept
{
    longOn = sampleRate <= 100000.0;
    numPhases = longOn ? 4 : 2;
    numTaps = sampleRate <= 50000.0 ? 256 : 64;

    // Half-sample interpolator: Hann-windowed sinc at half-integer offsets,
    // normalised so that a constant passes unchanged.
    const double half = 0.5 * numTaps;
    double raw[kMaxTaps] = {};
    double sum = 0.0;
    for (int m = 0; m < numTaps; ++m)
    {
        const double t = m - half + 0.5;
        raw[m] = sinc(t) * (0.5 + 0.5 * std::cos(kPi * t / half));
        sum += raw[m];
    }
    for (int m = 0; m < numTaps; ++m)
        longCoef[(std::size_t) m] = (float) (raw[m] / sum);

    // One 16-tap set per fractional phase, each estimating the signal p/phases
    // of a step after element 7 of the window (element k is 15 - k steps back).
    for (int p = 1; p < numPhases; ++p)
    {
        const double phi = (double) p / numPhases;
        double c[kShortTaps];
        double setSum = 0.0;
        for (int k = 0; k < kShortTaps; ++k)
        {
            const double t = phi + 7.0 - k;
            c[k] = sinc(t) * (0.5 + 0.5 * std::cos(kPi * t / 9.0));
            setSum += c[k];
        }
        for (int k = 0; k < kShortTaps; ++k)
            shortCoef[(std::size_t) p - 1][(std::size_t) k] = (float) (c[k] / setSum);
    }

    longHist.fill(0.0f);
    shortHist.fill(0.0f);
    longIndex = 0;
    shortIndex = 0;
    y1 = 0.0f;
    y2 = 0.0f;
}

float TruePeakDetector::process(float x) noexcept
{
    if (!longOn)
        return runShortStage(x);

    // Each sample goes in twice, so after the index moves on the last L
    // samples lie oldest first at longIndex..longIndex + L - 1.
    longHist[(std::size_t) longIndex] = x;
    longHist[(std::size_t) (longIndex + numTaps)] = x;
    longIndex = longIndex + 1 == numTaps ? 0 : longIndex + 1;
    const float* window = longHist.data() + longIndex;

    const float a = window[numTaps / 2 - 1];
    const float h = dot(longCoef.data(), window, numTaps);
    const float first = runShortStage(a);
    return std::max(first, runShortStage(h));
}

float TruePeakDetector::runShortStage(float v) noexcept
{
    shortHist[(std::size_t) shortIndex] = v;
    shortHist[(std::size_t) (shortIndex + kShortTaps)] = v;
    shortIndex = (shortIndex + 1) & (kShortTaps - 1);
    const float* window = shortHist.data() + shortIndex;

    float result = peakTest(window[7]);
    for (int p = 1; p < numPhases; ++p)
        result = std::max(result, peakTest(dot(shortCoef[(std::size_t) p - 1].data(), window, kShortTaps)));
    return result;
}

float TruePeakDetector::peakTest(float z) noexcept
{
    const float m1 = std::abs(y1);
    float result = std::abs(z);
    if (m1 >= std::abs(y2) && m1 >= result)
    {
        const float d = y2 - 2.0f * y1 + z;
        if (d != 0.0f)
        {
            const float slope = z - y2;
            result = std::max(result, std::abs(y1 - slope * slope / (8.0f * d)));
        }
    }
    y2 = y1;
    y1 = z;
    return result;
}

} // namespace tx
