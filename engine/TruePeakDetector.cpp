#include "TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

namespace tx
{

namespace
{

constexpr double kPi = 3.141592653589793;

typedef std::int32_t Vector4Bits __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Float4 load4(const float* p) noexcept
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Float4 magnitude4(Float4 v) noexcept
{
    return (Float4) ((Vector4Bits) v & 0x7fffffff);
}

double sinc(double t) noexcept
{
    // t is never an integer here: every tap sits between input samples.
    return std::sin(kPi * t) / (kPi * t);
}

// Each window's largest magnitude over its phases, into most[t], for the
// whole vectors of windows in n; returns how many windows that was and raises
// largest to the largest of them.
template <int Bytes>
using FloatVector __attribute__((vector_size(Bytes))) = float;
template <int Bytes>
using BitsVector __attribute__((vector_size(Bytes))) = std::int32_t;

template <int Phases, int Bytes>
[[gnu::always_inline]] inline int windowMaxima(const float* const* phase, int n, float* most, float& largest) noexcept
{
    using V = FloatVector<Bytes>;
    using Bits = BitsVector<Bytes>;
    constexpr int kWidth = Bytes / (int) sizeof(float);
    const auto magnitude = [](const float* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return (V) ((Bits) v & 0x7fffffff);
    };
    V all {};
    int t = 0;
    for (; t + kWidth <= n; t += kWidth)
    {
        V m = magnitude(phase[0] + t);
        for (int p = 1; p < Phases; ++p)
        {
            const V a = magnitude(phase[p] + t);
            m = a > m ? a : m;
        }
        std::memcpy(most + t, &m, sizeof m);
        all = m > all ? m : all;
    }
    for (int i = 0; i < kWidth; ++i)
        largest = std::max(largest, all[i]);
    return t;
}

template <int Phases>
int windowMaximaBaseline(const float* const* phase, int n, float* most, float& largest) noexcept
{
    return windowMaxima<Phases, 16>(phase, n, most, largest);
}

template <int Phases>
__attribute__((target("avx2"))) int windowMaximaAvx2(const float* const* phase, int n, float* most,
                                                      float& largest) noexcept
{
    return windowMaxima<Phases, 32>(phase, n, most, largest);
}

template <int Phases>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) int windowMaximaAvx512(const float* const* phase, int n,
                                                                                  float* most, float& largest) noexcept
{
    return windowMaxima<Phases, 64>(phase, n, most, largest);
}

template <int Phases>
TruePeakDetector::WindowMaxima windowMaximaAt(simd::Level level) noexcept
{
    switch (level)
    {
        case simd::Level::avx512: return windowMaximaAvx512<Phases>;
        case simd::Level::avx2: return windowMaximaAvx2<Phases>;
        case simd::Level::baseline: break;
    }
    return windowMaximaBaseline<Phases>;
}

} // namespace

void TruePeakDetector::prepare(double sampleRate) noexcept
{
    prepare(sampleRate, simd::available());
}

void TruePeakDetector::prepare(double sampleRate, simd::Level level) noexcept
{
    kernels = &FirKernels<float>::at(level);
    windowMaxima4 = windowMaximaAt<4>(level);
    windowMaxima2 = windowMaximaAt<2>(level);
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

    clear();
    following = false;
    keptCount = 0;
}

void TruePeakDetector::clear() noexcept
{
    longHist.fill(0.0f);
    shortHist.fill(0.0f);
    longFill = numTaps - 1;
    shortFill = kShortTaps - 1;
    lastValues = {};
    silentRun = settleLength();
}

void TruePeakDetector::follow(const double* x, int n) noexcept
{
    // Only the last settleLength() samples can matter.
    const int skip = std::max(0, n - settleLength());
    std::array<float, kChunk> rounded;
    for (int i = skip; i < n; i += kChunk)
    {
        const int length = std::min(kChunk, n - i);
        for (int j = 0; j < length; ++j)
            rounded[(std::size_t) j] = (float) x[i + j];
        keep(rounded.data(), length);
    }
    following = true;
}

void TruePeakDetector::followZeros(int n) noexcept
{
    const std::array<float, kChunk> zeros {};
    for (int i = std::max(0, n - settleLength()); i < n; i += kChunk)
        keep(zeros.data(), std::min(kChunk, n - i));
    following = true;
}

void TruePeakDetector::keep(const float* x, int n) noexcept
{
    const int settle = settleLength();
    if (n >= settle)
    {
        std::memcpy(kept.data(), x + n - settle, sizeof(float) * (std::size_t) settle);
        keptCount = settle;
        return;
    }
    const int stay = std::min(keptCount, settle - n);
    std::memmove(kept.data(), kept.data() + keptCount - stay, sizeof(float) * (std::size_t) stay);
    std::memcpy(kept.data() + stay, x, sizeof(float) * (std::size_t) n);
    keptCount = stay + n;
}

void TruePeakDetector::catchUp() noexcept
{
    if (!following)
        return;
    // Fewer kept samples than settleLength() means the detector has seen no
    // more since prepare(), whose cleared state the replay starts from too.
    following = false;
    clear();
    measure(kept.data(), keptCount);
}

float TruePeakDetector::process(const float* x, int n) noexcept
{
    catchUp();
    keep(x, n);
    return measure(x, n);
}

float TruePeakDetector::measure(const float* x, int n) noexcept
{
    const bool silent = std::all_of(x, x + n, [](float v) { return v == 0.0f; });
    if (silent && silentRun >= settleLength())
        return 0.0f;
    silentRun = silent ? std::min(silentRun + n, settleLength()) : 0;
    float best = 0.0f;
    for (int i = 0; i < n; i += kChunk)
    {
        const int length = std::min(kChunk, n - i);
        best = scan(interpolate(x + i, length), best);
    }
    return best;
}

float TruePeakDetector::process(const double* x, int n) noexcept
{
    catchUp();
    float best = 0.0f;
    for (int i = 0; i < n; i += kChunk)
    {
        const int length = std::min(kChunk, n - i);
        for (int j = 0; j < length; ++j)
            singleInput[(std::size_t) j] = (float) x[i + j];
        keep(singleInput.data(), length);
        best = std::max(best, measure(singleInput.data(), length));
    }
    return best;
}

float TruePeakDetector::processZeros(int n) noexcept
{
    catchUp();
    singleInput.fill(0.0f);
    float best = 0.0f;
    for (int i = 0; i < n; i += kChunk)
    {
        const int length = std::min(kChunk, n - i);
        keep(singleInput.data(), length);
        best = std::max(best, measure(singleInput.data(), length));
    }
    return best;
}

int TruePeakDetector::append(float* history, int capacity, int& fill, int keep, const float* v, int n) noexcept
{
    if (fill + n > capacity)
    {
        std::memmove(history, history + fill - keep, sizeof(float) * (std::size_t) keep);
        fill = keep;
    }
    std::memcpy(history + fill, v, sizeof(float) * (std::size_t) n);
    const int firstWindow = fill - keep;
    fill += n;
    return firstWindow;
}

int TruePeakDetector::interpolate(const float* x, int n) noexcept
{
    if (!longOn)
        return runShortStage(x, n);

    // Window j holds the last numTaps inputs up to x[j], oldest first.
    const int start = append(longHist.data(), (int) longHist.size(), longFill, numTaps - 1, x, n);
    const float* window = longHist.data() + start;
    kernels->symmetric(longCoef.data(), numTaps / 2, window, n, halfSample.data());
    for (int j = 0; j < n; ++j)
    {
        // The original sample lined up with the half-sample value after it.
        shortInput[(std::size_t) (2 * j)] = window[j + numTaps / 2 - 1];
        shortInput[(std::size_t) (2 * j + 1)] = halfSample[(std::size_t) j];
    }
    return runShortStage(shortInput.data(), 2 * n);
}

int TruePeakDetector::runShortStage(const float* v, int n) noexcept
{
    const int start = append(shortHist.data(), (int) shortHist.size(), shortFill, kShortTaps - 1, v, n);
    const float* window = shortHist.data() + start;
    for (int p = 1; p < numPhases; ++p)
        kernels->direct(shortCoef[(std::size_t) p - 1].data(), kShortTaps, window, n,
                        phaseOut[(std::size_t) p - 1].data());
    // Phase 0 is element 7 of each window.
    phaseStart[0] = window + 7;
    for (int p = 1; p < numPhases; ++p)
        phaseStart[(std::size_t) p] = phaseOut[(std::size_t) p - 1].data();
    return n;
}

float TruePeakDetector::scan(int n, float best) noexcept
{
    return numPhases == 4 ? scanPhases<4>(n, best) : scanPhases<2>(n, best);
}

template <int Phases>
float TruePeakDetector::scanPhases(int n, float best) noexcept
{
    // The interpolated values in time order are phases 0..Phases - 1 of
    // window 0, then of window 1 and so on; value(-1) and value(-2) are the
    // last two of the previous pass, kept for the parabola.
    constexpr int kShift = Phases == 4 ? 2 : 1;
    const int count = n << kShift;
    const auto value = [this](int i) {
        return i < 0 ? lastValues[(std::size_t) (i + 2)] : phaseStart[(std::size_t) (i & (Phases - 1))][i >> kShift];
    };

    // Each window's largest magnitude over its phases, and the largest of all.
    float most = best;
    for (int w = (Phases == 4 ? windowMaxima4 : windowMaxima2)(phaseStart.data(), n, windowMost.data(), most); w < n; ++w)
    {
        float m = std::abs(phaseStart[0][w]);
        for (int p = 1; p < Phases; ++p)
            m = std::max(m, std::abs(phaseStart[(std::size_t) p][w]));
        windowMost[(std::size_t) w] = m;
        most = std::max(most, m);
    }
    best = most;

    // The parabola through a local maximum of magnitude m and its neighbours
    // peaks at most m / 4 above it; the bound leaves room for rounding. Only
    // maxima that could beat the best value so far are refined: four windows
    // whose largest magnitude could are tested value by value, each phase
    // against the phases before and after it (phase 0's neighbour before is
    // the last phase of the window before, the last phase's after is phase 0
    // of the next), then each value found against the best value at its
    // turn. The last value waits for the next pass, which refines it.
    constexpr float kVertexBound = 1.2502f;
    const auto refine = [&](int i) {
        const float before = value(i - 1), middle = value(i), after = value(i + 1);
        const float m = std::abs(middle);
        if (m * kVertexBound > best && m >= std::abs(before) && m >= std::abs(after))
        {
            const float d = before - 2.0f * middle + after;
            if (d != 0.0f)
            {
                const float slope = after - before;
                best = std::max(best, std::abs(middle - slope * slope / (8.0f * d)));
            }
        }
    };
    const auto refineWindows = [&](int from, int to) {
        const int last = std::min(to << kShift, count - 1);
        for (int i = from << kShift; i < last; ++i)
            refine(i);
    };
    const Float4 bound { kVertexBound, kVertexBound, kVertexBound, kVertexBound };
    const auto anyAbove = [&](int from) {
        const Float4 floor { best, best, best, best };
        return _mm_movemask_ps((__m128) (load4(&windowMost[(std::size_t) from]) * bound > floor)) != 0;
    };

    // Four windows starting at t, neither the first nor the last four: each
    // phase's values against the best value and their neighbours.
    const auto refineGroup = [&](int t) {
        const Float4 floor { best, best, best, best };
        Float4 m[Phases];
        for (int p = 0; p < Phases; ++p)
            m[p] = magnitude4(load4(phaseStart[(std::size_t) p] + t));
        const Float4 lastBefore = magnitude4(load4(phaseStart[Phases - 1] + t - 1));
        const Float4 firstAfter = magnitude4(load4(phaseStart[0] + t + 1));
        for (int p = 0; p < Phases; ++p)
        {
            const Float4 before = p == 0 ? lastBefore : m[p - 1];
            const Float4 after = p == Phases - 1 ? firstAfter : m[p + 1];
            const Vector4Bits peak = (m[p] * bound > floor) & (m[p] >= before) & (m[p] >= after);
            for (int lanes = _mm_movemask_ps((__m128) peak); lanes != 0; lanes &= lanes - 1)
                refine(((t + __builtin_ctz((unsigned) lanes)) << kShift) + p);
        }
    };

    refine(-1);
    // The first and the last group's windows reach beyond the pass.
    if (n < 4 || anyAbove(0))
        refineWindows(0, std::min(n, 4));
    // Sixteen windows at a time are held against the best value before
    // them, which only grows; the zeros after the last window hold nothing.
    std::fill(windowMost.begin() + n, windowMost.begin() + n + 16, 0.0f);
    for (int from = 4; from + 4 < n; from += 16)
    {
        const Float4 floor { best, best, best, best };
        unsigned groups = 0;
        for (int k = 0; k < 4; ++k)
        {
            const Float4 most4 = load4(&windowMost[(std::size_t) (from + 4 * k)]);
            groups |= (unsigned) _mm_movemask_ps((__m128) (most4 * bound > floor)) << (4 * k);
        }
        while (groups != 0)
        {
            const int k = __builtin_ctz(groups) / 4;
            groups &= ~(0xfu << (4 * k));
            if (from + 4 * k + 4 >= n)
                break;
            refineGroup(from + 4 * k);
        }
    }
    const int tail = std::max(4, (n - 1) / 4 * 4);
    refineWindows(std::min(tail, n), n);
    lastValues[0] = value(count - 2);
    lastValues[1] = value(count - 1);
    return best;
}

} // namespace tx
