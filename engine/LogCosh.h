#pragma once

#include "PairMath.h"

namespace tx
{

// log cosh x for two lanes, without overflow for large |x|:
//   log cosh x = |x| + log(1 + e^-2|x|) - ln 2.
// Both lanes at once, with the exponential and logarithm of PairMath, which
// is what makes the curves built on log cosh cheap enough to run per sample
// in every band.
struct LogCosh
{
    static Pair of(Pair x) noexcept
    {
        const Pair a = magnitude(x);
        // Below e^-40 the sum 1 + t rounds to 1 anyway.
        const Pair z = both(-2.0) * a;
        const Pair t = PairMath::expNonPositive(select((PairMask) (z > both(-40.0)), z, both(-40.0)));
        const Pair y = both(1.0) + t;
        // log y = j ln 2 + log m with y = 2^j m, m within a factor sqrt 2 of 1:
        // the -ln 2 of the formula cancels the j ln 2 of the upper half.
        const PairMask upper = (PairMask) (y > both(PairMath::kSqrt2));
        const Pair m = select(upper, both(0.5) * y, y);
        const Pair offset = select(upper, Pair {}, both(PairMath::kLn2));
        return a + (PairMath::logNearOne(m) - offset);
    }

    static double of(double x) noexcept { return of(Pair { x, x })[0]; }
};

} // namespace tx
