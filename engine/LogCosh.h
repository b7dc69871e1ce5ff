#pragma once

#include "Pair.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tx
{

namespace logCoshTable
{

// One grid point a_j = j / 32 of LogCosh's table: f(a_j) and w_j.
struct alignas(16) Point
{
    double f;
    double w;
};

constexpr int kSteps = 256;    // grid points per unit of a
constexpr double kLast = 21.0; // beyond it e^-2a < 2^-60: f is -ln 2 to within 1e-18
constexpr int kPoints = (int) (kLast * kSteps) + 1;

// The table, computed in long double by the compiler: e^-2a_j by
// powers of e^(-2/kSteps), log((1 + t)/2) as 2 atanh((t - 1)/(t + 3)).
constexpr long double expOfOneStep() noexcept
{
    long double term = 1.0L, sum = 1.0L;
    for (int n = 1; n < 30; ++n)
    {
        term *= -2.0L / kSteps / n;
        sum += term;
    }
    return sum;
}
constexpr long double power(long double base, int n) noexcept
{
    long double result = 1.0L;
    for (; n > 0; n >>= 1, base *= base)
        if (n & 1)
            result *= base;
    return result;
}
constexpr long double logHalfOnePlus(long double t) noexcept
{
    const long double s = (t - 1.0L) / (t + 3.0L); // -1/3 < s <= 0
    const long double s2 = s * s;
    long double term = s, sum = 0.0L;
    for (int n = 0; n < 40; ++n, term *= s2)
        sum += term / (2 * n + 1);
    return 2.0L * sum;
}
constexpr std::array<Point, kPoints> makeTable() noexcept
{
    std::array<Point, kPoints> table {};
    const long double step = expOfOneStep();
    for (int j = 0; j < kPoints; ++j)
    {
        const long double t = power(step, j);
        table[(std::size_t) j] = { (double) logHalfOnePlus(t), (double) (t / (1.0L + t)) };
    }
    return table;
}

inline constexpr std::array<Point, kPoints> kTable = makeTable();

// The grid points at each lane's index, f(a_j) into f and w_j into w:
// each point is read whole and the lanes sorted after.
[[gnu::always_inline]] inline Pair point(std::int64_t j) noexcept
{
    Pair p;
    std::memcpy(&p, &kTable[(std::size_t) j], sizeof p);
    return p;
}
[[gnu::always_inline]] inline void pointsAt(LaneMask<Pair> index, Pair& f, Pair& w) noexcept
{
    const Pair p0 = point(index[0]);
    const Pair p1 = point(index[1]);
    f = __builtin_shufflevector(p0, p1, 0, 2);
    w = __builtin_shufflevector(p0, p1, 1, 3);
}
[[gnu::always_inline]] inline void pointsAt(LaneMask<Quad> index, Quad& f, Quad& w) noexcept
{
    const Quad p02 = join(point(index[0]), point(index[2]));
    const Quad p13 = join(point(index[1]), point(index[3]));
    f = __builtin_shufflevector(p02, p13, 0, 4, 2, 6);
    w = __builtin_shufflevector(p02, p13, 1, 5, 3, 7);
}
// On an Oct the indices go through memory: eight scalar loads of them cost
// less than taking the lanes out of the vector one by one, and doubled they
// address the table in steps of a double. The points then make two vectors,
// sorted into f and w by one two-source permutation each (AVX-512 measures
// faster this way than by gathers).
[[gnu::always_inline]] inline void pointsAt(LaneMask<Oct> index, Oct& f, Oct& w) noexcept
{
    const LaneMask<Oct> twice = index + index;
    std::int64_t at[8];
    std::memcpy(at, &twice, sizeof at);
    asm("" : "+m"(at)); // kept in memory: the compiler would take the lanes out instead
    const double* table = &kTable[0].f;
    Pair p[8];
    for (std::size_t i = 0; i < 8; ++i)
        std::memcpy(&p[i], table + at[i], sizeof(Pair));
    const Oct low = join(join(p[0], p[1]), join(p[2], p[3]));
    const Oct high = join(join(p[4], p[5]), join(p[6], p[7]));
    f = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
    w = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
}

// The nearest grid point to a (0 <= a), a taken as kLast beyond it: its
// index, and kSteps a (scaled) and kSteps a_j (grid).
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> nearestScaled(V a, V& scaled, V& grid) noexcept
{
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: sums round to whole numbers
    const V reach = select(a < splat<V>(kLast), a, splat<V>(kLast));
    scaled = reach * splat<V>((double) kSteps);
    const V shifted = scaled + splat<V>(kRound);
    grid = shifted - splat<V>(kRound);
    return (LaneMask<V>) shifted - (LaneMask<V>) splat<V>(kRound);
}

// The nearest grid point to a (0 <= a): its index and the step h = a - a_j
// (|h| <= 1/512, exact), a taken as kLast beyond it.
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> nearest(V a, V& h) noexcept
{
    V scaled, grid;
    const LaneMask<V> index = nearestScaled(a, scaled, grid);
    // Exact: a_j is within a factor 2 of a wherever j > 0.
    h = (scaled - grid) * splat<V>(1.0 / kSteps);
    return index;
}

// nearest() with -2h in place of h, in one product: exact as h is.
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> nearestMinusTwiceStep(V a, V& z) noexcept
{
    V scaled, grid;
    const LaneMask<V> index = nearestScaled(a, scaled, grid);
    z = (grid - scaled) * splat<V>(2.0 / kSteps);
    return index;
}

} // namespace logCoshTable

// log cosh x on every lane of a Pair or a Quad, without overflow for large |x|:
//   log cosh x = a + log((1 + e^-2a) / 2),  a = |x|.
// The second term is f(a) = log((1 + e^-2a) / 2), taken from a table at the
// nearest grid point a_j = j / 256 and carried over the remaining step
// h = a - a_j (|h| <= 1/512) by
//   f(a_j + h) = f(a_j) + log1p(w_j expm1(-2 h)),  w_j = e^-2a_j / (1 + e^-2a_j),
// two short series without a division, an exponential or a logarithm. This
// is what makes the curves built on log cosh cheap enough to run per sample
// in every band. The fine grid keeps both series to five terms; the table's
// 86 KB are read where the curves' arguments lie, a few KB in practice.
// Within a few 1e-17 of the exact f: the result is within rounding of the
// exact log cosh (absolute below 1, relative above).
struct LogCosh
{
    template <typename V>
    [[gnu::always_inline]] static V of(V x) noexcept
    {
        using namespace logCoshTable;
        const V a = magnitude(x);
        V z;
        const LaneMask<V> index = nearestMinusTwiceStep(a, z);
        V f0, w;
        pointsAt(index, f0, w);
        // expm1 z = z + z^2 (1/2! + z/3! + z^2/4! + z^3/5!), |z| <= 1/256:
        // the first term left out is below 5e-18. In Estrin's order, as the
        // logarithm's series below, for short dependency chains.
        const V z2 = z * z;
        const V e01 = splat<V>(0.5) + z * splat<V>(1.66666666666666666667e-01);
        const V e23 = splat<V>(4.16666666666666666667e-02) + z * splat<V>(8.33333333333333333333e-03);
        const V u = z + z2 * (e01 + z2 * e23);
        // log1p y = y + y^2 (-1/2 + y/3 - y^2/4 + y^3/5), |y| <= 0.002:
        // the first term left out is below 1e-17.
        const V y = w * u;
        const V y2 = y * y;
        const V l01 = splat<V>(-0.5) + y * splat<V>(0.33333333333333333333);
        const V l23 = splat<V>(-0.25) + y * splat<V>(0.2);
        const V log1py = y + y2 * (l01 + y2 * l23);
        return a + (f0 + log1py);
    }

    static double of(double x) noexcept { return of(Pair { x, x })[0]; }
};

// tanh x on every lane of a Pair, a Quad or an Oct, from LogCosh's table:
// with a = |x| and the nearest grid point a_j, h = a - a_j (|h| <= 1/512),
//   tanh(a_j + h) = t_j + T (1 - t_j^2) / (1 + t_j T),  T = tanh h,
// where t_j = tanh a_j = 1 - 2 w_j and 1 - t_j^2 = 4 w_j (1 - w_j). T by
// its series to h^5 (the first term left out below 1e-19 of T): one
// division and no exponential. The correction is small beside t_j, so the
// result is within rounding of t_j and of the sum (below 2e-16 absolute).
struct TableTanh
{
    template <typename V>
    [[gnu::always_inline]] static V of(V x) noexcept
    {
        using namespace logCoshTable;
        V h;
        const LaneMask<V> index = nearest(magnitude(x), h);
        V f, w;
        pointsAt(index, f, w);
        const V t = splat<V>(1.0) - splat<V>(2.0) * w;
        const V slope = splat<V>(4.0) * w * (splat<V>(1.0) - w);
        // tanh h = h (1 - z/3 + 2 z^2/15), z = h^2 <= 2^-18.
        const V z = h * h;
        const V T = h + h * (z * (splat<V>(-3.33333333333333333333e-01) + z * splat<V>(1.33333333333333333333e-01)));
        const V y = t + T * slope / (splat<V>(1.0) + t * T);
        constexpr std::int64_t kSignBit = INT64_MIN;
        return (V) ((LaneMask<V>) y | ((LaneMask<V>) x & kSignBit));
    }
};


} // namespace tx
