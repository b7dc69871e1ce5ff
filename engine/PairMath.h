#pragma once

#include "Pair.h"

namespace tx
{

// Elementary functions on every lane of a Pair or a Quad at once, for the
// curves and their antiderivatives: each is a range reduction followed by a
// series, within two ulps of the exact value (the library functions are
// within one).
// They take finite arguments only (the engine never feeds them anything
// else). A lane's result does not depend on the vector's width.
template <typename V>
struct LaneMath
{
    using Mask = LaneMask<V>;

    [[gnu::always_inline]] static V all(double x) noexcept { return splat<V>(x); }

    static constexpr double kLn2 = 0.6931471805599453;
    static constexpr double kSqrt2 = 1.4142135623730951;

    // log m for 1/sqrt 2 <= m <= sqrt 2: with f = m - 1 (exact) and
    // s = f/(2 + f), log m = 2 atanh s = f - (f^2/2 - s (f^2/2 + R)), R the
    // series 2s^2/3 + 2s^4/5 + ... to s^22 (|s| <= 0.172, remainder below
    // 1e-18). The exact f carries the result; the rest only corrects it.
    [[gnu::always_inline]] static V logNearOne(V m) noexcept
    {
        const V f = m - all(1.0);
        const V s = f / (all(2.0) + f);
        const V z = s * s;
        const V z2 = z * z;
        const V z4 = z2 * z2;
        // 2/(2k + 1) for k = 1..11, in Estrin's order in z.
        const V r12 = all(0.6666666666666666) + z * all(0.4);
        const V r34 = all(0.2857142857142857) + z * all(0.2222222222222222);
        const V r56 = all(0.18181818181818182) + z * all(0.15384615384615385);
        const V r78 = all(0.13333333333333333) + z * all(0.11764705882352941);
        const V r910 = all(0.10526315789473684) + z * all(0.09523809523809523);
        const V r11 = all(0.08695652173913043);
        const V low = (r12 + z2 * r34) + z4 * (r56 + z2 * r78);
        const V high = r910 + z2 * r11;
        const V R = z * (low + (z4 * z4) * high);
        const V halfSquare = all(0.5) * f * f;
        return f - (halfSquare - s * (halfSquare + R));
    }

    // log u for finite u >= 1: u = 2^j m with m within a factor sqrt 2 of
    // 1, read from the bits.
    [[gnu::always_inline]] static V logAtLeastOne(V u) noexcept
    {
        constexpr std::int64_t kMantissaBits = (std::int64_t { 1 } << 52) - 1;
        constexpr std::int64_t kOneBits = std::int64_t { 1023 } << 52;
        constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52
        const Mask bits = (Mask) u;
        const V mantissa = (V) ((bits & kMantissaBits) | kOneBits); // 1 <= m < 2
        const Mask upper = (Mask) (mantissa > all(kSqrt2));
        const V m = select(upper, all(0.5) * mantissa, mantissa);
        // j as a double: the exponent written into the low bits of 1.5 * 2^52.
        const Mask exponent = (bits >> 52) - 1023 - upper; // upper is -1 where set
        const V j = (V) (exponent + (Mask) all(kRound)) - all(kRound);
        return j * all(kLn2) + logNearOne(m);
    }

    // log(1 + w) for finite w >= 0, with the rounding of 1 + w made good.
    [[gnu::always_inline]] static V log1p(V w) noexcept
    {
        const V u = all(1.0) + w;
        return logAtLeastOne(u) + (w - (u - all(1.0))) / u;
    }

    // atan x for finite x: |x| is brought to |t| <= tan(pi/8) by atan x =
    // pi/2 - atan(1/x) or pi/4 + atan((x - 1)/(x + 1)), and the series is
    // summed to t^39 (remainder below 1e-17 of the result).
    [[gnu::always_inline]] static V atan(V x) noexcept
    {
        constexpr double kTan3PiOver8 = 2.414213562373095;
        constexpr double kTanPiOver8 = 0.41421356237309503;
        constexpr double kHalfPi = 1.5707963267948966;
        constexpr double kQuarterPi = 0.7853981633974483;
        constexpr double kHalfPiLow = 6.123233995736766e-17; // pi/2 - kHalfPi
        constexpr double kQuarterPiLow = 3.061616997868383e-17;
        const V a = magnitude(x);
        const Mask large = (Mask) (a > all(kTan3PiOver8));
        const Mask middle = (Mask) (a > all(kTanPiOver8)) & ~large;
        const V numerator = select(large, all(-1.0), select(middle, a - all(1.0), a));
        const V denominator = select(large, a, select(middle, a + all(1.0), all(1.0)));
        // pi/2 and pi/4 in two parts, so the sum keeps their last bits.
        const V baseHigh = select(large, all(kHalfPi), select(middle, all(kQuarterPi), V {}));
        const V baseLow = select(large, all(kHalfPiLow), select(middle, all(kQuarterPiLow), V {}));
        const V t = numerator / denominator;

        // (-1)^k / (2k + 1) for k = 0..19, in Estrin's order in t^2 (<= 0.1716).
        const V z = t * t;
        const V z2 = z * z;
        const V z4 = z2 * z2;
        const V z8 = z4 * z4;
        const V z16 = z8 * z8;
        const V q0 = all(1.0) + z * all(-0.3333333333333333);
        const V q2 = all(0.2) + z * all(-0.14285714285714285);
        const V q4 = all(0.1111111111111111) + z * all(-0.09090909090909091);
        const V q6 = all(0.07692307692307693) + z * all(-0.06666666666666667);
        const V q8 = all(0.058823529411764705) + z * all(-0.05263157894736842);
        const V q10 = all(0.047619047619047616) + z * all(-0.043478260869565216);
        const V q12 = all(0.04) + z * all(-0.037037037037037035);
        const V q14 = all(0.034482758620689655) + z * all(-0.03225806451612903);
        const V q16 = all(0.030303030303030304) + z * all(-0.02857142857142857);
        const V q18 = all(0.02702702702702703) + z * all(-0.02564102564102564);
        const V first = ((q0 + z2 * q2) + z4 * (q4 + z2 * q6)) + z8 * ((q8 + z2 * q10) + z4 * (q12 + z2 * q14));
        const V rest = q16 + z2 * q18;
        const V result = baseHigh + (baseLow + t * (first + z16 * rest));
        constexpr std::int64_t kSignBit = INT64_MIN;
        return (V) ((Mask) result | ((Mask) x & kSignBit)); // the sign of x
    }
};

using PairMath = LaneMath<Pair>;

} // namespace tx
