#pragma once

#include "Pair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace tx
{

// The final soft clipper of one channel: linear up to 0.85 of the ceiling,
// then a hyperbolic knee that approaches the ceiling, anti-aliased with the
// antiderivative of the curve taken over each step.
class SoftClipper
{
public:
    // Clipped value of wet under the linear ceiling c (> 0); remembers wet.
    double process(double wet, double ceiling) noexcept
    {
        return step(wet, wet / ceiling, valid ? previous / ceiling : 0.0, ceiling);
    }

    // process() of count samples, wet and ceiling in, the clipped values
    // into out (u: room for count values). The same arithmetic, arranged for
    // a run: the divisions by the ceiling come first, all together, and
    // while the ceiling holds the previous sample's quotient is reused (it
    // is the same division).
    void process(const double* wet, const double* ceiling, int count, double* u, double* out) noexcept
    {
        for (int j = 0; j < count; ++j)
            u[j] = wet[j] / ceiling[j];
        for (int j = 0; j < count; ++j)
        {
            const double c = ceiling[j];
            const double up = j > 0 && c == ceiling[j - 1] ? u[j - 1] : valid ? previous / c : 0.0;
            out[j] = step(wet[j], u[j], up, c);
        }
    }

    // process() of both channels of a run, interleaved (sample j's channels
    // at 2 j and 2 j + 1 of wet and out) under the shared ceiling. Where both
    // channels' samples and the ones before them lie within the knee, the
    // antiderivative is the parabola of the linear part and the two channels
    // take its difference quotient together; elsewhere each goes through
    // step(). The same bits as process() sample by sample.
    static void processStereo(std::array<SoftClipper, 2>& channels, const double* wet, const double* ceiling, int count,
                              double* out) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            j = withinKnee<Pair>(channels, wet, ceiling, j, count, out);
            if (j == count)
                break;
            stepBoth(channels, wet[2 * j], wet[2 * j + 1], ceiling[j], out + 2 * j);
        }
    }

    // processStereo() with AVX2: within the knee two samples at a time.
    [[gnu::target("avx2")]] static void processStereoAvx2(std::array<SoftClipper, 2>& channels, const double* wet,
                                                          const double* ceiling, int count, double* out) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            j = withinKnee<Quad>(channels, wet, ceiling, j, count, out);
            // The last sample alone, or the first of two that could not go together.
            j = withinKnee<Pair>(channels, wet, ceiling, j, std::min(j + 1, count), out);
            if (j == count)
                break;
            stepBoth(channels, wet[2 * j], wet[2 * j + 1], ceiling[j], out + 2 * j);
        }
    }

    // Keeps the memory current on samples whose clipped value is not needed.
    void remember(double wet) noexcept
    {
        previous = wet;
        valid = true;
        cachedCeiling = 0.0;
    }

    // Whether a silent sample leaves the memory as it is.
    bool atRest() const noexcept { return previous == 0.0 && valid && cachedCeiling == 0.0; }

    void reset() noexcept
    {
        previous = 0.0;
        valid = false;
        cachedCeiling = 0.0;
    }

    // The curve in ceiling units: v up to 0.85, then 1 - 0.15^2/(|v| - 0.7).
    static double f(double v) noexcept
    {
        const double a = std::abs(v);
        return a <= kKnee ? v : std::copysign(1.0 - kKneeSq / (a - 0.7), v);
    }

    // Its antiderivative, continuous at the knee.
    static double F(double v) noexcept
    {
        const double a = std::abs(v);
        return a <= kKnee ? 0.5 * v * v : a - kKneeSq * std::log(a - 0.7) - 0.5314351996599324;
    }

private:
    static void stepBoth(std::array<SoftClipper, 2>& channels, double wet0, double wet1, double ceiling,
                         double* out) noexcept
    {
        out[0] = channels[0].process(wet0, ceiling);
        out[1] = channels[1].process(wet1, ceiling);
    }

    // step() with F(v) = 0.5 v v on both sides, for lanes whose u and up
    // lie within the knee; F(up) is what the cache would hold. The midpoint
    // of two values within the knee stays within it, and the quotient stays
    // within rounding of that midpoint (its steps are over 1e-7), so f() is
    // the identity and the clamp to +-1 leaves every value as it is. Fu and
    // close: what step() caches.
    template <typename V>
    [[gnu::always_inline]] static V withinKneeStep(V u, V up, V& Fu, LaneMask<V>& close) noexcept
    {
        const V d = u - up;
        close = magnitude(d) <= splat<V>(1e-7);
        Fu = 0.5 * u * u;
        return select<V>(close, 0.5 * (u + up), (Fu - 0.5 * up * up) / d);
    }

    // After a stretch within the knee, the memory step() would have left:
    // the last sample's wet, and its F(u) and ceiling where it took the quotient.
    static void rememberWithinKnee(std::array<SoftClipper, 2>& channels, Pair wet, Pair Fu, Pair ceiling,
                                   LaneMask<Pair> close) noexcept
    {
        const Pair keptF = select<Pair>(close, Pair {}, Fu);
        const Pair keptCeiling = select<Pair>(close, Pair {}, ceiling);
        for (std::size_t c = 0; c < 2; ++c)
        {
            channels[c].remember(wet[c]);
            channels[c].cachedF = keptF[c];
            channels[c].cachedCeiling = keptCeiling[c];
        }
    }

    // processStereo() from sample `from` on while both channels and their
    // previous samples lie within the knee; returns the first sample that
    // does not (or count), and leaves the memory as step() would have. V:
    // Pair, a sample at a time, or Quad, two (both channels of each side by
    // side), stopping before two it cannot take whole.
    template <typename V>
    [[gnu::always_inline]] static int withinKnee(std::array<SoftClipper, 2>& channels, const double* wet,
                                                 const double* ceiling, int from, int count, double* out) noexcept
    {
        constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));
        if (!channels[0].valid || !channels[1].valid)
            return from;
        // The previous sample in the top two lanes.
        V last {};
        last[kSamples * 2 - 2] = channels[0].previous;
        last[kSamples * 2 - 1] = channels[1].previous;
        V lastF {}, lastCeiling {};
        LaneMask<V> lastClose {};
        int j = from;
        for (; j + kSamples <= count; j += kSamples)
        {
            V x, c, up;
            std::memcpy(&x, wet + 2 * j, sizeof x);
            if constexpr (kSamples == 1)
            {
                c = both(ceiling[j]);
                up = last / c;
            }
            else
            {
                c = V { ceiling[j], ceiling[j], ceiling[j + 1], ceiling[j + 1] };
                up = __builtin_shufflevector(last, x, 2, 3, 4, 5) / c;
            }
            const V u = x / c;
            if (!allLanes<V>((magnitude(u) <= splat<V>(kKnee)) & (magnitude(up) <= splat<V>(kKnee))))
                break;
            const V clipped = withinKneeStep(u, up, lastF, lastClose) * c;
            std::memcpy(out + 2 * j, &clipped, sizeof clipped);
            lastCeiling = c;
            last = x;
        }
        if (j > from)
            rememberWithinKnee(channels, topPair(last), topPair(lastF), topPair(lastCeiling),
                               (LaneMask<Pair>) topPair((V) lastClose));
        return j;
    }

    // Whether every lane of the mask is set.
    template <typename V>
    [[gnu::always_inline]] static bool allLanes(LaneMask<V> m) noexcept
    {
        if constexpr (sizeof(V) == sizeof(Pair))
            return _mm_movemask_pd((__m128d) m) == 3;
        else
            return _mm_movemask_pd((__m128d) (__builtin_shufflevector(m, m, 0, 1) & __builtin_shufflevector(m, m, 2, 3)))
                == 3;
    }

    // The top two lanes.
    template <typename V>
    [[gnu::always_inline]] static Pair topPair(V v) noexcept
    {
        if constexpr (sizeof(V) == sizeof(Pair))
            return v;
        else
            return __builtin_shufflevector(v, v, 2, 3);
    }

    // One sample: u = wet / ceiling, up = the previous wet / ceiling (only
    // read once a previous sample exists).
    double step(double wet, double u, double up, double ceiling) noexcept
    {
        double y;
        double Fu = 0.0;
        double FuCeiling = 0.0; // 0: F(u) not taken on this sample
        if (!valid)
            y = f(u);
        else if (std::abs(u - up) <= 1e-7)
            y = f(0.5 * (u + up)); // the difference quotient would cancel
        else
        {
            // The previous sample's antiderivative is reused while the ceiling holds.
            const double Fp = ceiling == cachedCeiling ? cachedF : F(up);
            Fu = F(u);
            FuCeiling = ceiling;
            y = (Fu - Fp) / (u - up);
        }
        remember(wet);
        cachedF = Fu;
        cachedCeiling = FuCeiling;
        return std::clamp(y, -1.0, 1.0) * ceiling;
    }

    static constexpr double kKnee = 0.85;
    static constexpr double kKneeSq = 0.0225; // 0.15^2

    double previous = 0.0;   // previous wet sample
    bool valid = false;
    double cachedF = 0.0;       // F(previous / cachedCeiling)
    double cachedCeiling = 0.0; // 0: no cached value
};

} // namespace tx
