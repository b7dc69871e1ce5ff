#pragma once

#include "Pair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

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
            j = withinKnee(channels, wet, ceiling, j, count, out);
            if (j == count)
                break;
            for (int c = 0; c < 2; ++c)
                out[2 * j + c] = channels[(std::size_t) c].process(wet[2 * j + c], ceiling[j]);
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
    // processStereo() from sample `from` on while both channels and their
    // previous samples lie within the knee; returns the first sample that
    // does not (or count), and leaves the memory as step() would have.
    static int withinKnee(std::array<SoftClipper, 2>& channels, const double* wet, const double* ceiling, int from,
                          int count, double* out) noexcept
    {
        if (!channels[0].valid || !channels[1].valid)
            return from;
        Pair before { channels[0].previous, channels[1].previous };
        // The last sample's antiderivative and ceiling, and whether it took the midpoint.
        Pair lastF {}, lastCeiling {};
        PairMask lastClose {};
        int j = from;
        for (; j < count; ++j)
        {
            Pair x;
            std::memcpy(&x, wet + 2 * j, sizeof x);
            const Pair c = both(ceiling[j]);
            const Pair u = x / c, up = before / c;
            const int inside = _mm_movemask_pd((__m128d) (magnitude(u) <= both(kKnee)))
                             & _mm_movemask_pd((__m128d) (magnitude(up) <= both(kKnee)));
            if (inside != 3)
                break;
            // step() with F(v) = 0.5 v v on both sides; F(up) is what the
            // cache would hold. The midpoint of two values within the knee
            // stays within it, and the quotient stays within rounding of
            // that midpoint (its steps are over 1e-7), so f() is the
            // identity and the clamp to +-1 leaves every value as it is.
            const Pair d = u - up;
            const PairMask close = magnitude(d) <= both(1e-7);
            const Pair Fu = 0.5 * u * u;
            const Pair y = select<Pair>(close, 0.5 * (u + up), (Fu - 0.5 * up * up) / d);
            const Pair clipped = y * c;
            std::memcpy(out + 2 * j, &clipped, sizeof clipped);
            lastF = Fu;
            lastCeiling = c;
            lastClose = close;
            before = x;
        }
        if (j > from)
        {
            // step() caches F(u) only where it took the quotient.
            const Pair keptF = select<Pair>(lastClose, Pair {}, lastF);
            const Pair keptCeiling = select<Pair>(lastClose, Pair {}, lastCeiling);
            for (std::size_t c = 0; c < 2; ++c)
            {
                channels[c].remember(before[c]);
                channels[c].cachedF = keptF[c];
                channels[c].cachedCeiling = keptCeiling[c];
            }
        }
        return j;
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
