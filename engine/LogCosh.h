#pragma once

#include "Pair.h"

namespace tx
{

// log cosh x for two lanes, without overflow for large |x|:
//   log cosh x = |x| + log(1 + e^-2|x|) - ln 2.
// The exponential and the logarithm are evaluated here on both lanes at once
// (Taylor series after exact range reductions, within about an ulp of the
// library functions), which is what makes the curves built on log cosh cheap
// enough to run per sample in every band.
struct LogCosh
{
    static Pair of(Pair x) noexcept
    {
        const Pair a = magnitude(x);
        // Below e^-40 the sum 1 + t rounds to 1 anyway.
        const Pair z = both(-2.0) * a;
        const Pair t = expNonPositive(select((PairMask) (z > both(-40.0)), z, both(-40.0)));
        const Pair y = both(1.0) + t;
        // log y = j ln 2 + log m with y = 2^j m, m within a factor sqrt 2 of 1:
        // the -ln 2 of the formula cancels the j ln 2 of the upper half.
        const PairMask upper = (PairMask) (y > both(kSqrt2));
        const Pair m = select(upper, both(0.5) * y, y);
        const Pair offset = select(upper, Pair {}, both(kLn2));
        return a + (logNearOne(m) - offset);
    }

    static double of(double x) noexcept { return of(Pair { x, x })[0]; }

    static constexpr double kLn2 = 0.6931471805599453;
    static constexpr double kSqrt2 = 1.4142135623730951;

    // e^z for -40 <= z <= 0: z = n ln 2 + r with |r| <= ln 2 / 2 (Cody and
    // Waite's two-part ln 2 keeps r exact), e^r by its Taylor series to r^13
    // (remainder below 1e-17), 2^n written straight into the exponent bits.
    static Pair expNonPositive(Pair z) noexcept
    {
        constexpr double kInvLn2 = 1.4426950408889634;
        constexpr double kLn2Hi = 6.93147180369123816490e-01; // 32 significant bits: n ln2Hi is exact
        constexpr double kLn2Lo = 1.90821492927058770002e-10;
        constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: sums round to whole numbers
        const Pair shifted = z * both(kInvLn2) + both(kRound);
        const Pair n = shifted - both(kRound);
        const Pair r = (z - n * both(kLn2Hi)) - n * both(kLn2Lo);

        // 1/k! for k = 0..13, summed in Estrin's order for a short dependency chain.
        const Pair r2 = r * r;
        const Pair r4 = r2 * r2;
        const Pair r8 = r4 * r4;
        const Pair p01 = both(1.0) + r;
        const Pair p23 = both(0.5) + r * both(0.16666666666666666);
        const Pair p45 = both(0.041666666666666664) + r * both(0.008333333333333333);
        const Pair p67 = both(0.001388888888888889) + r * both(1.984126984126984e-04);
        const Pair p89 = both(2.48015873015873e-05) + r * both(2.7557319223985893e-06);
        const Pair p1011 = both(2.755731922398589e-07) + r * both(2.505210838544172e-08);
        const Pair p1213 = both(2.08767569878681e-09) + r * both(1.6059043836821613e-10);
        const Pair low = (p01 + r2 * p23) + r4 * (p45 + r2 * p67);
        const Pair high = (p89 + r2 * p1011) + r4 * p1213;
        const Pair er = low + r8 * high;

        // The low bits of `shifted` hold n; n + 1023 is 2^n's biased exponent.
        const PairMask exponent = ((PairMask) shifted - (PairMask) both(kRound) + 1023) << 52;
        return er * (Pair) exponent;
    }

    // log m for 1/sqrt 2 <= m <= sqrt 2: 2 atanh s with s = (m - 1)/(m + 1),
    // |s| <= 0.172, by its series to s^23 (remainder below 1e-18).
    static Pair logNearOne(Pair m) noexcept
    {
        const Pair s = (m - both(1.0)) / (m + both(1.0));
        const Pair s2 = s * s;
        const Pair s4 = s2 * s2;
        const Pair s8 = s4 * s4;
        // 1/(2k + 1) for k = 0..11, in Estrin's order in s^2.
        const Pair q01 = both(1.0) + s2 * both(0.3333333333333333);
        const Pair q23 = both(0.2) + s2 * both(0.14285714285714285);
        const Pair q45 = both(0.1111111111111111) + s2 * both(0.09090909090909091);
        const Pair q67 = both(0.07692307692307693) + s2 * both(0.06666666666666667);
        const Pair q89 = both(0.058823529411764705) + s2 * both(0.05263157894736842);
        const Pair q1011 = both(0.047619047619047616) + s2 * both(0.043478260869565216);
        const Pair low = (q01 + s4 * q23) + s8 * (q45 + s4 * q67);
        const Pair high = q89 + s4 * q1011;
        return both(2.0) * s * (low + (s8 * s8) * high);
    }
};

} // namespace tx
