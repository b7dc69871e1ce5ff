#include "TipoCurva.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using tx::TipoCurva;

namespace
{

constexpr int kTypes = 10;
const double kProbes[] { -5.0, -1.5, -0.3, 0.3, 1.5, 5.0 };

double centralDifference(double (*f)(int, double), int type, double x, double h = 1e-5)
{
    return (f(type, x + h) - f(type, x - h)) / (2.0 * h);
}

// Built-in offset, EVEN/ODD slope and symmetry of each curve.
struct CurveCase
{
    int type;
    double bias0;
    double scale;
    bool odd; // g(-x) = -g(x)
};

const CurveCase kCurves[] {
    { TipoCurva::cast, 0.0, 1.0, true },
    { TipoCurva::tin, 0.35, 1.0, true },
    { TipoCurva::quartz, 0.0, 0.6, true },
    { TipoCurva::core, 0.1, 1.0, true },
    { TipoCurva::ember, 0.3, 1.0, false },
    { TipoCurva::flame, 0.12, 1.0, true },
    { TipoCurva::fold, 0.0, 1.0, true },
    { TipoCurva::spark, 0.0, 1.0, false },
    { TipoCurva::alloy, 0.0, 0.6, false },
    { TipoCurva::steel, 0.0, 0.3, true },
};

} // namespace

TEST(TipoCurva, EveryCurvePassesThroughZero)
{
    for (int t = 0; t < kTypes; ++t)
    {
        SCOPED_TRACE(tx::kTipoEn[t]);
        EXPECT_EQ(TipoCurva::g(t, 0.0), 0.0);
        EXPECT_NEAR(TipoCurva::G(t, 0.0), 0.0, 1e-15);
    }
}

TEST(TipoCurva, AntiderivativeAndSlopeMatchTheCurveNumerically)
{
    // The probes keep the difference steps clear of every knee (0, +-0.5, +-1).
    for (int t = 0; t < kTypes; ++t)
        for (const double x : kProbes)
        {
            SCOPED_TRACE(std::string(tx::kTipoEn[t]) + " x=" + std::to_string(x));
            EXPECT_NEAR(centralDifference(&TipoCurva::G, t, x), TipoCurva::g(t, x), 1e-6);
            EXPECT_NEAR(centralDifference(&TipoCurva::g, t, x), TipoCurva::dg(t, x), 1e-6);
        }
}

TEST(TipoCurva, KneesAreContinuousAndReachTheirLevels)
{
    struct Knee
    {
        int type;
        double x;
        double level;
    };
    const Knee knees[] {
        { TipoCurva::quartz, 1.0, 6.0 / 7.0 },
        { TipoCurva::quartz, -1.0, -6.0 / 7.0 },
        { TipoCurva::alloy, 1.0, 0.175 + 2.0 / 3.0 },
        { TipoCurva::alloy, -1.0, 0.175 - 2.0 / 3.0 },
        { TipoCurva::steel, 0.5, 0.5 },
        { TipoCurva::steel, -0.5, -0.5 },
    };
    for (const auto& k : knees)
    {
        SCOPED_TRACE(std::string(tx::kTipoEn[k.type]) + " x=" + std::to_string(k.x));
        const double outside = std::nextafter(k.x, k.x * 2.0);
        EXPECT_NEAR(TipoCurva::g(k.type, k.x), k.level, 1e-15);
        EXPECT_NEAR(TipoCurva::g(k.type, outside), k.level, 1e-15);
        EXPECT_NEAR(TipoCurva::G(k.type, k.x), TipoCurva::G(k.type, outside), 1e-15);
        EXPECT_EQ(TipoCurva::g(k.type, k.x * 3.0), TipoCurva::g(k.type, outside)); // flat beyond
        EXPECT_EQ(TipoCurva::dg(k.type, k.x * 3.0), 0.0);
    }
    EXPECT_EQ(TipoCurva::g(TipoCurva::steel, 0.4), 0.4);
}

TEST(TipoCurva, SymmetryOffsetAndEvenOddScale)
{
    for (const auto& c : kCurves)
    {
        SCOPED_TRACE(tx::kTipoEn[c.type]);
        const double x = 0.8;
        if (c.odd)
            EXPECT_EQ(TipoCurva::g(c.type, -x), -TipoCurva::g(c.type, x));
        else
            EXPECT_GT(std::abs(TipoCurva::g(c.type, -x) + TipoCurva::g(c.type, x)), 1e-3);
        EXPECT_EQ(TipoCurva::bias0(c.type), c.bias0);
        EXPECT_DOUBLE_EQ(TipoCurva::operatingPoint(c.type, 0.5), c.bias0 + 0.5 * c.scale);

        // At e = 0 the deviation is odd only for an odd curve without offset:
        // an offset or an asymmetric curve brings even harmonics.
        const auto dev = TipoCurva::Deviation::at(c.type, 0.0, 0.0);
        const double evenPart = dev.d(0.7) + dev.d(-0.7);
        if (c.odd && c.bias0 == 0.0)
            EXPECT_NEAR(evenPart, 0.0, 1e-15);
        else
            EXPECT_GT(std::abs(evenPart), 1e-4);
    }
}

TEST(TipoCurva, OutOfRangeTypesEvaluateCast)
{
    for (const int t : { -1, 10, 12 })
        for (const double x : kProbes)
        {
            EXPECT_EQ(TipoCurva::g(t, x), std::tanh(x));
            EXPECT_EQ(TipoCurva::G(t, x), TipoCurva::G(TipoCurva::cast, x));
            EXPECT_EQ(TipoCurva::dg(t, x), TipoCurva::dg(TipoCurva::cast, x));
        }
}

TEST(TipoCurva, LogCoshDoesNotOverflow)
{
    // cosh(1000) overflows a double; log cosh x approaches |x| - ln 2.
    EXPECT_DOUBLE_EQ(TipoCurva::G(TipoCurva::cast, 1000.0), 1000.0 - std::log(2.0));
    EXPECT_DOUBLE_EQ(TipoCurva::G(TipoCurva::spark, -1000.0), 1000.0 - std::log(2.0));
    EXPECT_NEAR(TipoCurva::lc(0.7), std::log(std::cosh(0.7)), 1e-15);
}

TEST(TipoCurva, LogCoshIsAccurateToRounding)
{
    // Against long double log cosh over the range the curves reach and
    // beyond: the error stays at the size of rounding one double (1.1e-16
    // relative, or absolute below 1), like the library-function form.
    double worst = 0.0;
    double worstAt = 0.0;
    for (double x = -45.0; x <= 45.0; x += 0.000731)
    {
        const long double a = std::fabs((long double) x);
        const long double exact = a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
        const double error = (double) std::fabs((long double) TipoCurva::lc(x) - exact) / std::max(1.0, (double) exact);
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LT(worst, 4e-16) << "at " << worstAt;
    EXPECT_EQ(TipoCurva::lc(0.0), 0.0);
    EXPECT_EQ(TipoCurva::lc(-3.0), TipoCurva::lc(3.0));
}

// log cosh x in long double.
long double exactLogCosh(double x)
{
    const long double a = std::fabs((long double) x);
    return a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
}

// Where the table of LogCosh (and TableTanh) is hardest on its series: its
// cells are 1/kSteps wide around a_j = j/kSteps, the step from a_j is
// largest at the cells' edges, (j + 1/2)/kSteps, and the table ends at 21.
// Each edge from either side, the grid points themselves and the end.
std::vector<double> tableCellProbes()
{
    constexpr double kSteps = tx::logCoshTable::kSteps;
    std::vector<double> xs { 20.999999999, 21.0, 21.000000001, 21.5, 40.0, 1e6 };
    for (int j = 0; j < tx::logCoshTable::kPoints; ++j)
    {
        const double edge = (j + 0.5) / kSteps;
        xs.insert(xs.end(), { j / kSteps, edge, std::nextafter(edge, 0.0), std::nextafter(edge, 100.0) });
    }
    return xs;
}

TEST(TipoCurva, LogCoshIsAccurateWhereItsTableCellsMeet)
{
    // Against long double: within rounding (absolute below 1, relative
    // above), and every lane of a Quad gives the Pair's bits.
    const std::vector<double> xs = tableCellProbes();
    double worst = 0.0;
    double worstAt = 0.0;
    for (const double x : xs)
    {
        const double error = (double) (std::fabs((long double) TipoCurva::lc(x) - exactLogCosh(x))
                                       / std::max(1.0L, exactLogCosh(x)));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
        const tx::Quad lanes = tx::LogCosh::of(tx::Quad { x, -x, 0.5 * x, x + 0.25 });
        EXPECT_EQ(lanes[0], TipoCurva::lc(x)) << x;
        EXPECT_EQ(lanes[1], TipoCurva::lc(x)) << x;
        EXPECT_EQ(lanes[2], TipoCurva::lc(0.5 * x)) << x;
        EXPECT_EQ(lanes[3], TipoCurva::lc(x + 0.25)) << x;
    }
    EXPECT_LT(worst, 4e-16) << "at " << worstAt;
}

TEST(TipoCurva, TableTanhIsAccurateToRoundingAndAlikeInEveryLane)
{
    // LogCosh's table carried to tanh: the dense sweep, each cell's edges
    // from either side and the grid points, the table's end and far beyond,
    // against long double tanh in absolute terms: within the rounding of
    // t_j = 1 - 2 w_j and of the sum. Odd, 0 at 0, 1 far out, and every
    // lane of a Quad or an Oct gives the Pair's bits.
    std::vector<double> xs = tableCellProbes();
    xs.insert(xs.end(), { 0.0, 1e-300, 1e-9 });
    for (double x = 0.000417; x <= 25.0; x += 0.000731)
        xs.push_back(x);
    double worst = 0.0;
    double worstAt = 0.0;
    for (const double x : xs)
    {
        const tx::Pair y = tx::TableTanh::of(tx::Pair { x, -x });
        const double error = (double) std::fabs((long double) y[0] - std::tanh((long double) x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
        ASSERT_EQ(y[1], -y[0]) << x;
        const tx::Quad quad = tx::TableTanh::of(tx::Quad { 0.5 * x, x, -x, x + 0.25 });
        const tx::Oct oct = tx::TableTanh::of(tx::Oct { x + 0.25, 0.0, 0.5 * x, 3.0, x, 1e6, -x, -0.5 * x });
        ASSERT_EQ(quad[1], y[0]) << x;
        ASSERT_EQ(quad[2], y[1]) << x;
        ASSERT_EQ(oct[4], y[0]) << x;
        ASSERT_EQ(oct[6], y[1]) << x;
        ASSERT_EQ(oct[2], quad[0]) << x;
        ASSERT_EQ(oct[0], quad[3]) << x;
        ASSERT_EQ(oct[7], -quad[0]) << x;
    }
    EXPECT_LT(worst, 2e-16) << "at " << worstAt;
    EXPECT_EQ(tx::TableTanh::of(tx::Pair { 0.0, 1e6 })[0], 0.0);
    EXPECT_EQ(tx::TableTanh::of(tx::Pair { 0.0, 1e6 })[1], 1.0);
}

TEST(TipoCurva, PairAntiderivativeGivesTheScalarBitsInEachLane)
{
    for (int t = -1; t <= kTypes; ++t)
        for (const double x : kProbes)
        {
            const tx::Pair both = TipoCurva::G(t, tx::Pair { x, -0.5 * x }, { true, true });
            EXPECT_EQ(both[0], TipoCurva::G(t, x)) << t << " " << x;
            EXPECT_EQ(both[1], TipoCurva::G(t, -0.5 * x)) << t << " " << x;
        }
}

// The lane form of each curve that has one against the scalar curve, over
// both knees and far beyond: the curves on tanh and atan within 1e-15, the
// others bit for bit; and a Quad gives each lane the bits of a Pair.
TEST(TipoCurva, LaneCurvesFollowTheScalarCurves)
{
    for (int t = 0; t < kTypes; ++t)
    {
        if (!TipoCurva::hasLaneForm(t))
        {
            EXPECT_TRUE(t == TipoCurva::flame || t == TipoCurva::fold) << tx::kTipoEn[t];
            continue;
        }
        const bool exact = t == TipoCurva::tin || t == TipoCurva::quartz || t == TipoCurva::alloy || t == TipoCurva::steel;
        double worst = 0.0;
        for (double x = -30.0; x <= 30.0; x += 0.00377)
        {
            const tx::Pair lanes = TipoCurva::gLanes(t, tx::Pair { x, 1e-3 * x });
            const tx::Quad wide = TipoCurva::gLanes(t, tx::Quad { x, 1e-3 * x, -x, 1e-6 * x });
            ASSERT_EQ(wide[0], lanes[0]) << tx::kTipoEn[t] << " " << x;
            ASSERT_EQ(wide[1], lanes[1]) << tx::kTipoEn[t] << " " << x;
            const double probes[] { x, 1e-3 * x, -x, 1e-6 * x };
            for (int lane = 0; lane < 4; ++lane)
            {
                const double error = std::abs(wide[lane] - TipoCurva::g(t, probes[lane]));
                if (exact)
                {
                    ASSERT_EQ(error, 0.0) << tx::kTipoEn[t] << " " << probes[lane];
                }
                worst = std::max(worst, error);
            }
        }
        EXPECT_LT(worst, 1e-15) << tx::kTipoEn[t];
    }
}

TEST(TipoCurvaDeviation, ZeroWithZeroSlopeAtTheOrigin)
{
    // e stays below 1: at e = 1 the hard clip's corner sits at the origin.
    for (int t = 0; t < kTypes; ++t)
        for (const double e : { 0.0, 0.4, 0.9 })
            for (const double eta : { 0.0, 0.5, 1.0 })
            {
                SCOPED_TRACE(std::string(tx::kTipoEn[t]) + " e=" + std::to_string(e) + " eta=" + std::to_string(eta));
                const auto dev = TipoCurva::Deviation::at(t, e, eta);
                EXPECT_EQ(dev.d(0.0), 0.0);
                const double h = 1e-5;
                EXPECT_NEAR((dev.d(h) - dev.d(-h)) / (2.0 * h), 0.0, 1e-7);
            }
}

TEST(TipoCurvaDeviation, FullHardnessIsThePureHardClip)
{
    for (int t = 0; t < kTypes; ++t)
        for (const double e : { 0.0, 0.3, 1.0 })
        {
            const auto dev = TipoCurva::Deviation::at(t, e, 1.0);
            for (const double u : { -2.5, -1.0, -0.2, 0.0, 0.5, 1.7 })
            {
                const double x = e + u;
                const double expected = std::abs(x) <= 1.0 ? 0.0 : std::clamp(x, -1.0, 1.0) - x;
                EXPECT_EQ(dev.d(u), expected) << tx::kTipoEn[t] << " e=" << e << " u=" << u;
            }
        }
}

TEST(TipoCurvaDeviation, AntiderivativeMatchesDeviationNumerically)
{
    // Probes avoid every curve knee and hard-clip corner for these e values.
    for (int t = 0; t < kTypes; ++t)
        for (const double e : { 0.0, 0.5, 1.0 })
            for (const double eta : { 0.0, 0.4, 1.0 })
            {
                const auto dev = TipoCurva::Deviation::at(t, e, eta);
                for (const double u : { -3.0, -0.7, 0.25, 1.3, 4.0 })
                {
                    const double h = 1e-5;
                    const tx::Pair D = dev.D(tx::Pair { u + h, u - h }, { true, true });
                    EXPECT_NEAR((D[0] - D[1]) / (2.0 * h), dev.d(u), 1e-6)
                        << tx::kTipoEn[t] << " e=" << e << " eta=" << eta << " u=" << u;
                }
            }
}

TEST(TipoCurvaDeviation, ClampsItsArguments)
{
    const auto low = TipoCurva::Deviation::at(-4, -1.0, -2.0);
    EXPECT_EQ(low.type, TipoCurva::cast);
    EXPECT_EQ(low.e, 0.0);
    EXPECT_EQ(low.r, 1.0);
    const auto high = TipoCurva::Deviation::at(14, 3.0, 5.0);
    EXPECT_EQ(high.type, TipoCurva::steel);
    EXPECT_EQ(high.e, 1.0);
    EXPECT_EQ(high.r, 0.0);
    EXPECT_DOUBLE_EQ(high.b, 0.3);
}

// Near u = 0 the series stands for d wherever it holds: it agrees with d to
// d's own rounding, at the edge of its reach too. It holds at every
// operating point but where two pieces of a curve meet within its reach.
TEST(TipoCurvaDeviation, SeriesNearZeroMatchesTheDeviation)
{
    const double reach = TipoCurva::Deviation::kSeriesReach;
    for (int t = 0; t < kTypes; ++t)
        for (const double e : { 0.0, 0.3, 1.0 })
            for (const double eta : { 0.0, 0.4, 1.0 })
            {
                const auto dev = TipoCurva::Deviation::at(t, e, eta);
                if (!dev.seriesHolds)
                    continue;
                for (const double u : { -reach, -3e-5, 0.0, 1e-6, 4e-5, reach })
                    EXPECT_NEAR(dev.nearZero(tx::Pair { u, u })[0], dev.d(u), 1e-15)
                        << tx::kTipoEn[t] << " e=" << e << " eta=" << eta << " u=" << u;
            }
}

// CAST's long series over its whole reach, at operating points across the
// EVEN/ODD range, with and without the hard clip blended in: within 1e-17
// of d as long double gives it (d in double would cancel to near 1e-16),
// and dStable takes it beyond the short series' reach.
TEST(TipoCurvaDeviation, CastsLongSeriesMatchesTheDeviationOverItsReach)
{
    const double reach = TipoCurva::Deviation::kCastSeriesReach;
    for (const double e : { 0.0, 0.3, 0.65, 1.0 })
        for (const double eta : { 0.0, 0.4 })
        {
            const auto dev = TipoCurva::Deviation::at(TipoCurva::cast, e, eta);
            ASSERT_EQ(dev.seriesReach, reach);
            const long double b = dev.b;
            const long double slope = 1.0L - std::tanh(b) * std::tanh(b);
            for (int i = -64; i <= 64; ++i)
            {
                const double u = reach * i / 64.0;
                const double x = dev.e + u;
                const long double clip = (1.0 - dev.r) * (std::clamp(x, -1.0, 1.0) - x);
                const long double exact = dev.r * ((std::tanh(b + u) - std::tanh(b)) / slope - u) + clip;
                const double series = dev.longNearZero(tx::Pair { u, u })[0];
                EXPECT_NEAR(series, (double) exact, 1e-17) << "e=" << e << " eta=" << eta << " u=" << u;
                if (std::abs(u) > TipoCurva::Deviation::kSeriesReach)
                {
                    EXPECT_EQ(dev.dStable(u), series) << "e=" << e << " eta=" << eta << " u=" << u;
                }
            }
        }
}

TEST(TipoCurvaDeviation, SeriesHoldsAwayFromTheJoints)
{
    struct Case
    {
        int type;
        double e;
        bool holds;
    };
    const Case cases[] {
        { TipoCurva::cast, 0.0, true },   { TipoCurva::fold, 1.0, true },
        { TipoCurva::spark, 0.0, false }, // its halves meet at b = 0
        { TipoCurva::spark, 0.5, true },  { TipoCurva::ember, 0.0, true },
        { TipoCurva::steel, 1.0, true },  { TipoCurva::alloy, 1.0, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TipoCurva::Deviation::at(c.type, c.e, 0.0).seriesHolds, c.holds) << tx::kTipoEn[c.type] << " e=" << c.e;
}
