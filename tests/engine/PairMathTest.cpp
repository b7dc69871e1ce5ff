/*
 * Checks the two-lane Pair functions (log near one, log from one upward, log1p and atan) against
 * long double references, lane by lane. probes() builds the inputs, which are packed two at a time
 * into a Pair. Each lane's result is compared with the scalar reference, and the worst relative
 * error of each case must stay under the bound. A second test pins exact values, signed zero, the
 * odd symmetry of atan and the independence of the two lanes.
 */
#include "PairMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using tx::Pair;
using tx::PairMath;

namespace
{

// Probe points: an even sweep of [from, to] plus a geometric one from `from`
// for ranges that span many octaves.
std::vector<double> probes(double from, double to, bool geometric)
{
    // Geometric sweeps multiply by 1.0137 each step, so 300 decades take about 50,800 points; even
    // sweeps take 200001 points.
    std::vector<double> x;
    if (geometric)
        for (double v = from; v <= to; v *= 1.0137)
            x.push_back(v);
    else
        for (int i = 0; i <= 200000; ++i)
            x.push_back(from + (to - from) * i / 200000.0);
    return x;
}

// One function under test, with its scalar reference and the probe range it is checked over.
struct Case
{
    std::string name;
    std::function<Pair(Pair)> f;
    std::function<long double(long double)> exact;
    double from;
    double to;
    bool geometric;
};

const Case kCases[] {
    { "log near one", PairMath::logNearOne, [](long double m) { return std::log(m); }, 0.7071067811865476,
      1.4142135623730951, false },
    { "log", PairMath::logAtLeastOne, [](long double u) { return std::log(u); }, 1.0, 1e300, true },
    { "log1p small", PairMath::log1p, [](long double w) { return std::log1p(w); }, 1e-300, 1.0, true },
    { "log1p", PairMath::log1p, [](long double w) { return std::log1p(w); }, 0.0, 40.0, false },
    { "atan", PairMath::atan, [](long double x) { return std::atan(x); }, -12.0, 12.0, false },
    { "atan wide", PairMath::atan, [](long double x) { return std::atan(x); }, 1e-300, 1e300, true },
};

} // namespace

TEST(PairMath, WithinTwoUlpsOfExactEverywhereInItsDomain)
{
    // 2.2e-16 is one ulp of a double near 1 relative: the library functions
    // themselves are within half of that to one ulp.
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        double worst = 0.0;
        double worstAt = 0.0;
        const std::vector<double> x = probes(c.from, c.to, c.geometric);
        // Consecutive probes fill the two lanes, so each lane sees a different input in the same
        // call.
        for (std::size_t i = 0; i + 1 < x.size(); i += 2)
        {
            const Pair y = c.f(Pair { x[i], x[i + 1] });
            for (int lane = 0; lane < 2; ++lane)
            {
                // The reference is evaluated in long double, so it carries at least double
                // precision.
                const long double exact = c.exact((long double) x[i + (std::size_t) lane]);
                // Errors are relative; the 1e-300 floor keeps the division finite where the exact
                // value is 0, as for log1p at 0.
                const long double scale = std::max(std::abs(exact), (long double) 1e-300);
                const double error = (double) (std::abs((long double) y[lane] - exact) / scale);
                if (error > worst)
                {
                    worst = error;
                    worstAt = x[i + (std::size_t) lane];
                }
            }
        }
        // The bound is about twice that ulp.
        EXPECT_LT(worst, 4.5e-16) << "at " << worstAt;
    }
}

TEST(PairMath, ExactPointsAndSymmetry)
{
    EXPECT_EQ(PairMath::logNearOne(Pair { 1.0, 1.0 })[0], 0.0);
    // For so small a w, log1p(w) equals w to double precision, so lane 1 must come back exactly as
    // given.
    EXPECT_EQ(PairMath::log1p(Pair { 0.0, 1e-300 })[0], 0.0);
    EXPECT_EQ(PairMath::log1p(Pair { 0.0, 1e-300 })[1], 1e-300);
    // Signed zero must survive: atan of -0.0 is -0.0.
    const Pair zero = PairMath::atan(Pair { 0.0, -0.0 });
    EXPECT_EQ(zero[0], 0.0);
    EXPECT_TRUE(std::signbit(zero[1]));
    for (const double x : { 0.3, 0.5, 1.0, 2.0, 7.5, 1e9 })
    {
        const Pair y = PairMath::atan(Pair { x, -x });
        EXPECT_EQ(y[1], -y[0]) << x;
    }
    // The lanes never mix.
    const Pair mixed = PairMath::atan(Pair { 0.2, 50.0 });
    EXPECT_EQ(mixed[0], PairMath::atan(Pair { 0.2, 0.2 })[0]);
    EXPECT_EQ(mixed[1], PairMath::atan(Pair { 50.0, 50.0 })[0]);
}
