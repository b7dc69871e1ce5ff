#pragma once

#include "PairMath.h"

namespace tx
{

// log cosh x on every lane of a Pair or a Quad, without overflow for large |x|:
//   log cosh x = |x| + log(1 + e^-2|x|) - ln 2.
// All lanes at once, with the exponential and logarithm of LaneMath, which
// is what makes the curves built on log cosh cheap enough to run per sample
// in every band.
struct LogCosh
{
    template <typename V>
    [[gnu::always_inline]] static V of(V x) noexcept
    {
        using Math = LaneMath<V>;
        const V a = magnitude(x);
        // Below e^-40 the sum 1 + t rounds to 1 anyway.
        const V z = Math::all(-2.0) * a;
        const V t = Math::expNonPositive(select(z > Math::all(-40.0), z, Math::all(-40.0)));
        const V y = Math::all(1.0) + t;
        // log y = j ln 2 + log m with y = 2^j m, m within a factor sqrt 2 of 1:
        // the -ln 2 of the formula cancels the j ln 2 of the upper half.
        const LaneMask<V> upper = y > Math::all(Math::kSqrt2);
        const V m = select(upper, Math::all(0.5) * y, y);
        const V offset = select(upper, V {}, Math::all(Math::kLn2));
        return a + (Math::logNearOne(m) - offset);
    }

    static double of(double x) noexcept { return of(Pair { x, x })[0]; }
};

} // namespace tx
