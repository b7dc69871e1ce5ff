#pragma once

#include "Pair.h"

namespace tx
{

// Elementary functions on both lanes of a Pair at once, for the curves'
// antiderivatives: each is a range reduction followed by a series, within
// two ulps of the exact value (the library functions are within one). They
// take finite arguments only (the engine never feeds them anything else).
struct PairMath
{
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

    // log m for 1/sqrt 2 <= m <= sqrt 2: with f = m - 1 (exact) and
    // s = f/(2 + f), log m = 2 atanh s = f - (f^2/2 - s (f^2/2 + R)), R the
    // series 2s^2/3 + 2s^4/5 + ... to s^22 (|s| <= 0.172, remainder below
    // 1e-18). The exact f carries the result; the rest only corrects it.
    static Pair logNearOne(Pair m) noexcept
    {
        const Pair f = m - both(1.0);
        const Pair s = f / (both(2.0) + f);
        const Pair z = s * s;
        const Pair z2 = z * z;
        const Pair z4 = z2 * z2;
        // 2/(2k + 1) for k = 1..11, in Estrin's order in z.
        const Pair r12 = both(0.6666666666666666) + z * both(0.4);
        const Pair r34 = both(0.2857142857142857) + z * both(0.2222222222222222);
        const Pair r56 = both(0.18181818181818182) + z * both(0.15384615384615385);
        const Pair r78 = both(0.13333333333333333) + z * both(0.11764705882352941);
        const Pair r910 = both(0.10526315789473684) + z * both(0.09523809523809523);
        const Pair r11 = both(0.08695652173913043);
        const Pair low = (r12 + z2 * r34) + z4 * (r56 + z2 * r78);
        const Pair high = r910 + z2 * r11;
        const Pair R = z * (low + (z4 * z4) * high);
        const Pair halfSquare = both(0.5) * f * f;
        return f - (halfSquare - s * (halfSquare + R));
    }

    // log u for finite u >= 1: u = 2^j m with m within a factor sqrt 2 of
    // 1, read from the bits.
    static Pair logAtLeastOne(Pair u) noexcept
    {
        constexpr std::int64_t kMantissaBits = (std::int64_t { 1 } << 52) - 1;
        constexpr std::int64_t kOneBits = std::int64_t { 1023 } << 52;
        constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52
        const PairMask bits = (PairMask) u;
        const Pair mantissa = (Pair) ((bits & kMantissaBits) | kOneBits); // 1 <= m < 2
        const PairMask upper = (PairMask) (mantissa > both(kSqrt2));
        const Pair m = select(upper, both(0.5) * mantissa, mantissa);
        // j as a double: the exponent written into the low bits of 1.5 * 2^52.
        const PairMask exponent = (bits >> 52) - 1023 - upper; // upper is -1 where set
        const Pair j = (Pair) (exponent + (PairMask) both(kRound)) - both(kRound);
        return j * both(kLn2) + logNearOne(m);
    }

    // log(1 + w) for finite w >= 0, with the rounding of 1 + w made good.
    static Pair log1p(Pair w) noexcept
    {
        const Pair u = both(1.0) + w;
        return logAtLeastOne(u) + (w - (u - both(1.0))) / u;
    }

    // atan x for finite x: |x| is brought to |t| <= tan(pi/8) by atan x =
    // pi/2 - atan(1/x) or pi/4 + atan((x - 1)/(x + 1)), and the series is
    // summed to t^39 (remainder below 1e-17 of the result).
    static Pair atan(Pair x) noexcept
    {
        constexpr double kTan3PiOver8 = 2.414213562373095;
        constexpr double kTanPiOver8 = 0.41421356237309503;
        constexpr double kHalfPi = 1.5707963267948966;
        constexpr double kQuarterPi = 0.7853981633974483;
        constexpr double kHalfPiLow = 6.123233995736766e-17; // pi/2 - kHalfPi
        constexpr double kQuarterPiLow = 3.061616997868383e-17;
        const Pair a = magnitude(x);
        const PairMask large = (PairMask) (a > both(kTan3PiOver8));
        const PairMask middle = (PairMask) (a > both(kTanPiOver8)) & ~large;
        const Pair numerator = select(large, both(-1.0), select(middle, a - both(1.0), a));
        const Pair denominator = select(large, a, select(middle, a + both(1.0), both(1.0)));
        // pi/2 and pi/4 in two parts, so the sum keeps their last bits.
        const Pair baseHigh = select(large, both(kHalfPi), select(middle, both(kQuarterPi), Pair {}));
        const Pair baseLow = select(large, both(kHalfPiLow), select(middle, both(kQuarterPiLow), Pair {}));
        const Pair t = numerator / denominator;

        // (-1)^k / (2k + 1) for k = 0..19, in Estrin's order in t^2 (<= 0.1716).
        const Pair z = t * t;
        const Pair z2 = z * z;
        const Pair z4 = z2 * z2;
        const Pair z8 = z4 * z4;
        const Pair z16 = z8 * z8;
        const Pair q0 = both(1.0) + z * both(-0.3333333333333333);
        const Pair q2 = both(0.2) + z * both(-0.14285714285714285);
        const Pair q4 = both(0.1111111111111111) + z * both(-0.09090909090909091);
        const Pair q6 = both(0.07692307692307693) + z * both(-0.06666666666666667);
        const Pair q8 = both(0.058823529411764705) + z * both(-0.05263157894736842);
        const Pair q10 = both(0.047619047619047616) + z * both(-0.043478260869565216);
        const Pair q12 = both(0.04) + z * both(-0.037037037037037035);
        const Pair q14 = both(0.034482758620689655) + z * both(-0.03225806451612903);
        const Pair q16 = both(0.030303030303030304) + z * both(-0.02857142857142857);
        const Pair q18 = both(0.02702702702702703) + z * both(-0.02564102564102564);
        const Pair first = ((q0 + z2 * q2) + z4 * (q4 + z2 * q6)) + z8 * ((q8 + z2 * q10) + z4 * (q12 + z2 * q14));
        const Pair rest = q16 + z2 * q18;
        const Pair result = baseHigh + (baseLow + t * (first + z16 * rest));
        constexpr std::int64_t kSignBit = INT64_MIN;
        return (Pair) ((PairMask) result | ((PairMask) x & kSignBit)); // the sign of x
    }
};

} // namespace tx
