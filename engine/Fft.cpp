#include "Fft.h"

#include "SharedTable.h"

#include <cmath>

namespace tx
{

void Fft::prepare(int size, simd::Level level)
{
    const bool wide = level >= simd::Level::avx2;
    forwardRun = wide ? &Fft::forwardAvx2 : &Fft::forwardBaseline;
    inverseRun = wide ? &Fft::inverseAvx2 : &Fft::inverseBaseline;
    n = size;
    tables = sharedTable(size, &Fft::makeTables);
}

Fft::Tables Fft::makeTables(int n)
{
    Tables t { PrefaultedArray<double>((std::size_t) n), PrefaultedArray<double>((std::size_t) n),
               PrefaultedArray<int>((std::size_t) n) };
    // Stage h turns by the angles pi k / h, k < h. Those of the widest stage
    // are computed; a narrower stage's are every other one of the stage
    // above it, the very same doubles (pi (2k) / (2h) rounds as pi k / h).
    const double pi = 3.141592653589793;
    const int widest = n / 2;
    for (int k = 0; k < widest; ++k)
    {
        t.twiddleRe[(std::size_t) (widest + k)] = std::cos(pi * k / widest);
        t.twiddleIm[(std::size_t) (widest + k)] = -std::sin(pi * k / widest);
    }
    for (int h = widest / 2; h >= 1; h /= 2)
        for (int k = 0; k < h; ++k)
        {
            t.twiddleRe[(std::size_t) (h + k)] = t.twiddleRe[(std::size_t) (2 * h + 2 * k)];
            t.twiddleIm[(std::size_t) (h + k)] = t.twiddleIm[(std::size_t) (2 * h + 2 * k)];
        }
    // Each index's bits reversed: those of i / 2 shifted down, with i's
    // lowest bit on top.
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 1; i < n; ++i)
        t.bitReversed[(std::size_t) i] = (t.bitReversed[(std::size_t) (i / 2)] >> 1) | ((i & 1) << (bits - 1));
    return t;
}

// Decimation in frequency: each stage takes pairs h apart, keeps their sum
// and turns their difference by the stage's twiddles. The last two stages
// (h = 2 and 1) turn by 1 and -i only.
inline void Fft::forwardStages(double* re, double* im) const noexcept
{
    for (int h = n / 2; h >= 4; h /= 2)
    {
        const double* wr = tables->twiddleRe.data() + h;
        const double* wi = tables->twiddleIm.data() + h;
        for (int g = 0; g < n; g += 2 * h)
        {
            double* __restrict ar = re + g;
            double* __restrict ai = im + g;
            double* __restrict br = ar + h;
            double* __restrict bi = ai + h;
            for (int k = 0; k < h; ++k)
            {
                const double dr = ar[k] - br[k], di = ai[k] - bi[k];
                ar[k] += br[k];
                ai[k] += bi[k];
                br[k] = dr * wr[k] - di * wi[k];
                bi[k] = dr * wi[k] + di * wr[k];
            }
        }
    }
    for (int g = 0; g < n; g += 4)
    {
        double* r = re + g;
        double* i = im + g;
        // h = 2: twiddles 1 and -i.
        const double d0r = r[0] - r[2], d0i = i[0] - i[2];
        const double d1r = r[1] - r[3], d1i = i[1] - i[3];
        const double s0r = r[0] + r[2], s0i = i[0] + i[2];
        const double s1r = r[1] + r[3], s1i = i[1] + i[3];
        // h = 1 on both halves; (d1r, d1i) times -i is (d1i, -d1r).
        r[0] = s0r + s1r;
        i[0] = s0i + s1i;
        r[1] = s0r - s1r;
        i[1] = s0i - s1i;
        r[2] = d0r + d1i;
        i[2] = d0i - d1r;
        r[3] = d0r - d1i;
        i[3] = d0i + d1r;
    }
}

// Decimation in time, the forward stages undone in reverse order with the
// conjugate twiddles.
inline void Fft::inverseStages(double* re, double* im) const noexcept
{
    for (int g = 0; g < n; g += 4)
    {
        double* r = re + g;
        double* i = im + g;
        const double s0r = r[0] + r[1], s0i = i[0] + i[1];
        const double d0r = r[0] - r[1], d0i = i[0] - i[1];
        const double s1r = r[2] + r[3], s1i = i[2] + i[3];
        const double d1r = r[2] - r[3], d1i = i[2] - i[3];
        // The second difference turned by +i: (-d1i, d1r).
        r[0] = s0r + s1r;
        i[0] = s0i + s1i;
        r[2] = s0r - s1r;
        i[2] = s0i - s1i;
        r[1] = d0r - d1i;
        i[1] = d0i + d1r;
        r[3] = d0r + d1i;
        i[3] = d0i - d1r;
    }
    for (int h = 4; h < n; h *= 2)
    {
        const double* wr = tables->twiddleRe.data() + h;
        const double* wi = tables->twiddleIm.data() + h;
        for (int g = 0; g < n; g += 2 * h)
        {
            double* __restrict ar = re + g;
            double* __restrict ai = im + g;
            double* __restrict br = ar + h;
            double* __restrict bi = ai + h;
            for (int k = 0; k < h; ++k)
            {
                const double tr = br[k] * wr[k] + bi[k] * wi[k];
                const double ti = bi[k] * wr[k] - br[k] * wi[k];
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] += tr;
                ai[k] += ti;
            }
        }
    }
}

// The same stages compiled twice: the long butterfly loops take four lanes
// per instruction in the second. Without fused multiply-adds both round alike.
void Fft::forwardBaseline(double* re, double* im) const noexcept
{
    forwardStages(re, im);
}

void Fft::inverseBaseline(double* re, double* im) const noexcept
{
    inverseStages(re, im);
}

__attribute__((target("avx2"))) void Fft::forwardAvx2(double* re, double* im) const noexcept
{
    forwardStages(re, im);
}

__attribute__((target("avx2"))) void Fft::inverseAvx2(double* re, double* im) const noexcept
{
    inverseStages(re, im);
}

} // namespace tx
