/*
 * Checks Shaper against values rebuilt from TipoCurva's g, G and dg. The tests cover the shared
 * fundamental-gain tables and their lookup, the blend of curve and clip tables by the hardness r,
 * the static curve, and the deviation path. Tables are read as 128 columns per row: row j stands
 * for e = j/20, and column i for amplitude 64(i/127)^2. Tables 0 to 9 serve the curve types and
 * table 10 the clip. For each channel, a first sample gives d(kv)/k, a tiny step evaluates d at
 * the midpoint, and a large step divides the difference of antiderivatives by the step; joint,
 * two-shaper and SIMD paths must reproduce the one-channel bits.
 */
#include "Shaper.h"
#include "ShaperTableBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ios>
#include <memory>
#include <random>
#include <string>
#include <vector>

using tx::Shaper;
using tx::TipoCurva;

namespace
{

constexpr double kPi = 3.141592653589793;
// Per-type factor applied to e when forming the bias, indexed by curve type.
const double kEvenOddScale[10] { 1.0, 1.0, 0.6, 1.0, 1.0, 1.0, 1.0, 1.0, 0.6, 0.3 };

const Shaper::Tables& tables() { return Shaper::sharedTables(); }

// Rows are stored one after another with 128 entries each, so row 2, column 5 is element 261.
double entry(int table, int row, int column)
{
    return tables()[(std::size_t) table][(std::size_t) (128 * row + column)];
}

// Amplitudes grow with the square of the column: column 1 is about 0.00397, column 64 about 16.25,
// and column 127 exactly 64.
double amplitude(int column) { return 64.0 * std::pow(column / 127.0, 2.0); }

// The fundamental gain written out from its definition: the first sine
// coefficient of the normalised curve output, divided by the amplitude.
double referenceEntry(int t, int row, int column)
{
    // Curve rows bias the input by bias0 plus the scaled e and divide by the slope at the bias, so
    // a small sine passes with gain 1. The clip table uses e itself as the bias and measures
    // clamp(u) - e.
    const double e = row / 20.0;
    const bool clip = t == 10;
    const double b = clip ? e : TipoCurva::bias0(t) + kEvenOddScale[t] * e;
    const double base = clip ? e : TipoCurva::g(t, b);
    const double slope = clip ? 1.0 : TipoCurva::dg(t, b);
    const double A = amplitude(column);
    double sum = 0.0;
    // The loop takes 1024 midpoint samples of one sine period; 2/N times the sum of w·s is the
    // sine coefficient, so w = A·s yields A and the entry 1. Column 0 has zero amplitude, so
    // callers pass only later columns.
    for (int l = 0; l < 1024; ++l)
    {
        const double s = std::sin(2.0 * kPi * (l + 0.5) / 1024.0);
        const double u = b + A * s;
        const double w = clip ? std::clamp(u, -1.0, 1.0) - e : (TipoCurva::g(t, u) - base) / slope;
        sum += w * s;
    }
    return 2.0 / 1024.0 * sum / A;
}

// The antiderivative of v -> d(k v)/k written out from g, G and g'.
double referenceH(int t, double k, double e, double eta, double v)
{
    const double b = TipoCurva::bias0(t) + kEvenOddScale[t] * e;
    const double gb = TipoCurva::g(t, b);
    const double dgb = TipoCurva::dg(t, b);
    // r mixes curve and clip: eta at or below 0 gives r = 1, and eta = 0.5 with g'(b) = 1 gives r
    // = 0.5.
    const double r = eta <= 0.0 ? 1.0 : (1.0 - eta) * dgb / (eta + (1.0 - eta) * dgb);
    const double u = k * v;
    const double over = std::max(0.0, std::abs(e + u) - 1.0);
    // The curve term integrates (g(b+u) - g(b))/g'(b) - u from 0 to u, and the clip term
    // integrates what a unit clamp cuts from e + u. Dividing by k squared turns the antiderivative
    // in u = kv into one in v.
    const double D = r * ((TipoCurva::G(t, b + u) - TipoCurva::G(t, b) - gb * u) / dgb - u * u / 2.0)
                   - (1.0 - r) * 0.5 * over * over;
    return D / (k * k);
}

struct Params
{
    double k;
    double e;
    double eta;
    int type;
};

std::string describe(const Params& p)
{
    return std::string(tx::kTipoEn[p.type]) + " k=" + std::to_string(p.k) + " e=" + std::to_string(p.e)
         + " eta=" + std::to_string(p.eta);
}

// One parameter set per curve type, with eta at 0 and at 1 among them and e at both ends of its
// range.
const Params kParams[] {
    { 1.5, 0.0, 0.0, TipoCurva::cast },   { 0.2, 0.6, 0.1, TipoCurva::tin },
    { 3.0, 0.8, 0.0, TipoCurva::quartz }, { 0.9, 0.0, 0.3, TipoCurva::core },
    { 0.7, 0.3, 0.4, TipoCurva::ember },  { 2.0, 0.5, 0.0, TipoCurva::flame },
    { 4.0, 0.2, 1.0, TipoCurva::fold },   { 1.2, 0.0, 0.7, TipoCurva::spark },
    { 1.0, 1.0, 0.6, TipoCurva::alloy },  { 2.0, 0.5, 0.2, TipoCurva::steel },
};

Shaper shaperWith(const Params& p)
{
    Shaper s;
    s.attachTables();
    s.setParameters(p.k, TipoCurva::Deviation::at(p.type, p.e, p.eta));
    return s;
}

// One channel's deviation with the other channel inactive.
double deviationOf(Shaper& s, int channel, double v)
{
    // The other lane stays zero and inactive, so the result reflects this channel alone.
    tx::Pair in {};
    in[channel] = v;
    std::array<bool, 2> active {};
    active[(std::size_t) channel] = true;
    return s.deviation(in, active)[channel];
}

} // namespace

TEST(ShaperTables, EveryRowStartsAtUnityGain)
{
    // Column 0 is amplitude 0, where the gain is 1 by definition and must be stored exactly.
    for (int t = 0; t < Shaper::kNumTables; ++t)
        for (int j = 0; j < Shaper::kRows; ++j)
            EXPECT_EQ(entry(t, j, 0), 1.0) << "table " << t << " row " << j;
}

TEST(ShaperTables, EntriesFollowTheirDefinition)
{
    struct Cell
    {
        int table, row, column;
    };
    // The cells spread over every table and both row ends, and include the clip table at e = 0 and
    // e = 0.75.
    const Cell cells[] { { 0, 0, 1 },   { 1, 20, 127 }, { 2, 11, 100 }, { 3, 7, 40 },  { 4, 3, 64 },  { 5, 20, 9 },
                         { 6, 20, 127 }, { 7, 5, 77 },   { 8, 20, 64 },  { 9, 13, 90 }, { 10, 0, 20 }, { 10, 15, 127 } };
    for (const auto& c : cells)
        EXPECT_NEAR(entry(c.table, c.row, c.column), referenceEntry(c.table, c.row, c.column), 1e-12)
            << "table " << c.table << " row " << c.row << " column " << c.column;
}

TEST(ShaperTables, CastCompressesMonotonicallyAndFollowsItsSeries)
{
    for (int i = 1; i < Shaper::kColumns; ++i)
        EXPECT_LT(entry(0, 0, i), entry(0, 0, i - 1)) << "column " << i;
    // tanh x = x - x^3/3 + ...: a sine of amplitude A keeps 1 - A^2/4 of its fundamental.
    const double A = amplitude(1);
    // A is about 0.00397 here, so the next series term lies far below the tolerance.
    EXPECT_NEAR(entry(0, 0, 1), 1.0 - A * A / 4.0, 1e-9);
}

TEST(ShaperTables, HardClipEngagesAboveUnitAmplitude)
{
    for (int i = 0; i < Shaper::kColumns; ++i)
    {
        const double A = amplitude(i);
        // A clamp at ±1 cuts nothing from a centred sine of amplitude at most 1.
        if (A <= 1.0)
        {
            EXPECT_NEAR(entry(10, 0, i), 1.0, 1e-12) << "column " << i;
            continue;
        }
        // Describing function of a unit clip for a centred sine.
        const double expected = 2.0 / kPi * (std::asin(1.0 / A) + std::sqrt(1.0 - 1.0 / (A * A)) / A);
        EXPECT_LT(entry(10, 0, i), 1.0) << "column " << i;
        EXPECT_NEAR(entry(10, 0, i), expected, 1e-5) << "column " << i;
    }
}

TEST(ShaperTables, CompiledInTablesEqualAFreshComputationBitForBit)
{
    // The build writes the tables into a source file; a stale file, or a
    // value that did not survive being written and read back, differs here.
    const auto fresh = std::make_unique<Shaper::Tables>();
    tx::buildShaperTables(*fresh);
    const Shaper::Tables& compiled = Shaper::sharedTables();
    int mismatches = 0;
    for (int t = 0; t < Shaper::kNumTables; ++t)
        for (std::size_t i = 0; i < compiled[(std::size_t) t].size(); ++i)
        {
            const double want = (*fresh)[(std::size_t) t][i];
            const double got = compiled[(std::size_t) t][i];
            // Bits are compared, so a differing sign of zero or NaN payload counts. Only the first
            // ten mismatches are printed, in hex float so the exact value shows.
            if (std::memcmp(&want, &got, sizeof want) == 0)
                continue;
            if (++mismatches <= 10)
                ADD_FAILURE() << "table " << t << " row " << i / Shaper::kColumns << " column "
                              << i % Shaper::kColumns << ": " << std::hexfloat << got << " instead of " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(ShaperLookup, ZeroAmplitudeIsUnity)
{
    for (const double e : { 0.0, 0.13, 0.5, 0.77, 1.0 })
        for (int t = 0; t < Shaper::kNumTables; ++t)
        {
            // Types stop at 9, so table 10 is read through a type-9 shaper. The e values off the
            // grid still give 1 because every row starts at 1.
            const Shaper s = shaperWith({ 1.0, e, 0.0, std::min(t, 9) });
            EXPECT_EQ(s.lookup(tables()[(std::size_t) t], 0.0), 1.0) << "table " << t << " e=" << e;
        }
}

TEST(ShaperLookup, GridRowsInterpolateAlongAmplitudeOnly)
{
    for (int t = 0; t < Shaper::kNumTables; ++t)
    {
        // e = 0.5 is exactly row 10, so only the amplitude axis interpolates.
        const Shaper s = shaperWith({ 1.0, 0.5, 0.0, std::min(t, 9) });
        for (const double A : { 0.3, 1.0, amplitude(37), 17.2, 63.9 })
        {
            int i = 0;
            // Finds the cell with amplitude(i) ≤ A < amplitude(i+1), capped so the cell never
            // passes column 127. A = 17.2 lands between column 65 (16.76) and column 66 (17.28)
            // with weight about 0.84, so the weights are linear in amplitude, not in column.
            while (i < 126 && amplitude(i + 1) <= A)
                ++i;
            const double w = (A - amplitude(i)) / (amplitude(i + 1) - amplitude(i));
            const double expected = entry(t, 10, i) + (entry(t, 10, i + 1) - entry(t, 10, i)) * w;
            EXPECT_NEAR(s.lookup(tables()[(std::size_t) t], A), expected, 1e-15) << "table " << t << " A=" << A;
        }
    }
}

TEST(ShaperLookup, EdgesReturnTheLastColumnAndRowExactly)
{
    for (int t = 0; t < Shaper::kNumTables; ++t)
    {
        const auto& table = tables()[(std::size_t) t];
        for (const int j : { 0, 5, 10, 20 })
        {
            const Shaper s = shaperWith({ 1.0, j / 20.0, 0.0, std::min(t, 9) });
            // Amplitude 64 is the last column; there, and on a grid row, the lookup must return
            // the stored entry itself rather than a blend that could round.
            EXPECT_EQ(s.lookup(table, 64.0), entry(t, j, 127)) << "table " << t << " row " << j;
        }
        const Shaper top = shaperWith({ 1.0, 1.0, 0.0, std::min(t, 9) });
        for (const int i : { 1, 50, 126 })
            EXPECT_EQ(top.lookup(table, amplitude(i)), entry(t, 20, i)) << "table " << t << " column " << i;
    }
}

TEST(ShaperLookup, HalfwayPointsAverageTheirNeighbours)
{
    for (int t = 0; t < Shaper::kNumTables; ++t)
    {
        const auto& table = tables()[(std::size_t) t];
        // Halfway on the quadratic amplitude axis, not on its square root.
        const Shaper row0 = shaperWith({ 1.0, 0.0, 0.0, std::min(t, 9) });
        for (const int i : { 3, 60, 125 })
            EXPECT_NEAR(row0.lookup(table, 0.5 * (amplitude(i) + amplitude(i + 1))),
                        0.5 * (entry(t, 0, i) + entry(t, 0, i + 1)), 1e-14)
                << "table " << t << " column " << i;
        // e = 0.525 is row 10.5, halfway between rows 10 and 11.
        const Shaper between = shaperWith({ 1.0, 0.525, 0.0, std::min(t, 9) });
        EXPECT_NEAR(between.lookup(table, amplitude(90)), 0.5 * (entry(t, 10, 90) + entry(t, 11, 90)), 1e-14)
            << "table " << t;
    }
}

TEST(ShaperFundamentalGain, BlendsCurveAndClipTablesByHardness)
{
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        const Shaper s = shaperWith(p);
        const double r = TipoCurva::Deviation::at(p.type, p.e, p.eta).r;
        for (const double A : { 0.0, 0.8, 5.0, 64.0 })
        {
            // r weights the curve type's own table and 1 - r the clip table.
            const double expected = r * s.lookup(tables()[(std::size_t) p.type], A)
                                  + (1.0 - r) * s.lookup(tables()[10], A);
            EXPECT_NEAR(s.fundamentalGain(A), expected, 1e-15) << "A=" << A;
        }
        // Amplitudes beyond 64 use the last column, so 500 gives the gain at 64.
        EXPECT_EQ(s.fundamentalGain(500.0), s.fundamentalGain(64.0));

        Shaper unattached;
        unattached.setParameters(p.k, TipoCurva::Deviation::at(p.type, p.e, p.eta));
        // The gain needs no attached tables: an unattached shaper must give the same bits.
        EXPECT_EQ(unattached.fundamentalGain(3.0), s.fundamentalGain(3.0));

        Shaper idle = s;
        // Zero drive means no shaping, so the gain is 1 at any amplitude.
        idle.setParameters(0.0, TipoCurva::Deviation::at(p.type, p.e, p.eta));
        EXPECT_EQ(idle.fundamentalGain(3.0), 1.0);
    }
}

// One shaper's kept lines through a sequence of curves, each curve after
// the one before (type, EVEN/ODD and hardness each changing alone, then
// none and the drive gone and back): the row's gains follow every change,
// with the bits of the gain the shaper works out by itself, at the edges
// and inside of cells and beyond the last one.
TEST(ShaperFundamentalGain, KeptLinesFollowEveryChangeOfCurve)
{
    // Besides plain amplitudes, each chosen column's amplitude and the double just below it probe
    // both sides of a cell boundary.
    std::vector<double> amplitudes { 0.0, 1e-6, 0.3, 5.0, 63.99, 64.0 };
    for (const int column : { 1, 40, 126 })
        amplitudes.insert(amplitudes.end(), { Shaper::columnAmplitude(column),
                                              std::nextafter(Shaper::columnAmplitude(column), 0.0) });
    Shaper s;
    s.attachTables();
    for (const auto& p : kParams)
    {
        // Starting from p, the steps move the type by 3, remap e to 0.5e + 0.3, mirror eta to 1 -
        // eta, return to p, set the drive to 0 and return to p again. For a p with e = 0, the
        // third step uses e = 0.3.
        const Params steps[] { p, { p.k, p.e, p.eta, (p.type + 3) % 10 }, { p.k, 0.5 * p.e + 0.3, p.eta, p.type },
                               { p.k, p.e, 1.0 - p.eta, p.type }, p, { 0.0, p.e, p.eta, p.type }, p };
        for (const Params& q : steps)
        {
            SCOPED_TRACE(describe(q));
            s.setParameters(q.k, TipoCurva::Deviation::at(q.type, q.e, q.eta));
            // The row is taken after each setParameters, and the static fundamentalGain on it must
            // match a freshly built shaper.
            const Shaper::GainRow row = s.gainRow();
            for (const double A : amplitudes)
                ASSERT_EQ(Shaper::fundamentalGain(row, A), shaperWith(q).fundamentalGain(A)) << "A=" << A;
        }
    }
}

TEST(ShaperCurve, ZeroDriveLeavesTheSignalAlone)
{
    for (const double x : { -3.0, -0.25, 0.0, 0.7, 12.0 })
        for (int t = 0; t < 10; ++t)
        {
            // Both zero drive and a drive of 5e-10 must return x untouched.
            EXPECT_EQ(Shaper::curve(x, 0.0, 0.7, 0.3, t), x);
            EXPECT_EQ(Shaper::curve(x, 5e-10, 0.7, 0.3, t), x);
        }
}

TEST(ShaperCurve, SteelIsAPlainClipScaledByTheDrive)
{
    for (const double k : { 0.5, 2.0, 10.0 })
        for (const double x : { -2.0, -0.1, 0.05, 0.3, 1.0 })
            EXPECT_NEAR(Shaper::curve(x, k, 0.0, 0.0, TipoCurva::steel), std::clamp(k * x, -0.5, 0.5) / k, 1e-15)
                << "k=" << k << " x=" << x;
}

TEST(ShaperCurve, OutOfRangeTypesUseTheNearestEnd)
{
    for (const double x : { -0.9, 0.4 })
    {
        // Negative types act as cast, and types past the last act as steel.
        EXPECT_EQ(Shaper::curve(x, 3.0, 0.2, 0.1, -3), Shaper::curve(x, 3.0, 0.2, 0.1, TipoCurva::cast));
        EXPECT_EQ(Shaper::curve(x, 3.0, 0.2, 0.1, 15), Shaper::curve(x, 3.0, 0.2, 0.1, TipoCurva::steel));
    }
}

TEST(ShaperDeviation, FirstSampleIsEvaluatedDirectly)
{
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        const auto dev = TipoCurva::Deviation::at(p.type, p.e, p.eta);
        Shaper s = shaperWith(p);
        // The channel has no earlier input, so the value is d at kv divided by k.
        EXPECT_DOUBLE_EQ(deviationOf(s, 0, 0.4), dev.d(p.k * 0.4) / p.k);
        deviationOf(s, 1, -0.2);
        // Clears channel 0 only; channel 1 keeps -0.2 as its previous input.
        s.clearMemory(0);
        EXPECT_DOUBLE_EQ(deviationOf(s, 0, -0.6), dev.d(p.k * -0.6) / p.k);
        // Channel 1 kept its memory: a large step is a difference quotient.
        const double expected = (referenceH(p.type, p.k, p.e, p.eta, 0.5) - referenceH(p.type, p.k, p.e, p.eta, -0.2)) / 0.7;
        EXPECT_NEAR(deviationOf(s, 1, 0.5), expected, 1e-12);
    }
}

TEST(ShaperDeviation, TinyStepsUseTheMidPoint)
{
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        const auto dev = TipoCurva::Deviation::at(p.type, p.e, p.eta);
        Shaper s = shaperWith(p);
        double prev = 0.31;
        deviationOf(s, 0, prev);
        for (int n = 0; n < 5; ++n)
        {
            // k times the step is 6e-5 for every k, small enough for the midpoint rule; with k =
            // 1.5 the step is 4e-5.
            const double v = prev + 0.6e-4 / p.k;
            // The curves built on tanh and atan take their lane forms there.
            EXPECT_NEAR(deviationOf(s, 0, v), dev.d(p.k * (v + prev) * 0.5) / p.k, 1e-15);
            prev = v;
        }
    }
}

// A run taken from the series (a first sample, a tiny step near 0, then the
// run's last input remembered without its antiderivative) gives the bits of
// deviationFrom(), and so does the large step after it, which needs the
// antiderivative the run left out.
TEST(ShaperDeviation, SeriesRunsMatchTheAntiderivativePath)
{
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        Shaper viaSeries = shaperWith(p);
        Shaper viaQuotients = shaperWith(p);
        // Inputs are scaled by 1/k, so kv is 1e-6, -2e-6 and then 3e-6, 1e-6 for every parameter
        // set.
        const tx::Pair first { 1e-6 / p.k, -2e-6 / p.k };
        const tx::Pair second { 3e-6 / p.k, 1e-6 / p.k };
        const tx::Pair large { 0.4, -0.3 };
        // Types whose series does not hold must never be offered the series path.
        if (!viaSeries.operatingCurve().seriesHolds)
        {
            EXPECT_FALSE(viaSeries.seriesReaches(first));
            continue;
        }
        ASSERT_TRUE(viaSeries.seriesReaches(first)); // no previous input: d itself
        const tx::Pair a = viaSeries.seriesDeviation(first);
        const tx::Pair b = viaQuotients.deviation(first, { true, true });
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[1], b[1]);
        ASSERT_TRUE(viaSeries.seriesReaches(second));
        EXPECT_FALSE(viaSeries.seriesReaches(large));
        const tx::Pair c = viaSeries.seriesDeviation(second);
        const tx::Pair d = viaQuotients.deviation(second, { true, true });
        EXPECT_EQ(c[0], d[0]);
        EXPECT_EQ(c[1], d[1]);
        // The series run stores the last input without its antiderivative, so the large step after
        // it must compute the missing one to match.
        viaSeries.rememberInput(second);
        const tx::Pair e = viaSeries.deviation(large, { true, true });
        const tx::Pair f = viaQuotients.deviation(large, { true, true });
        EXPECT_EQ(e[0], f[0]);
        EXPECT_EQ(e[1], f[1]);
    }
}

TEST(ShaperDeviation, LargeStepsUseTheAntiderivativeDifference)
{
    // Every step here is 0.65 or more, and the inputs reach 1.7 and -2.2.
    const double input[] { 0.3, -0.45, 0.2, 1.7, -2.2 };
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        Shaper s = shaperWith(p);
        deviationOf(s, 0, input[0]);
        for (int n = 1; n < 5; ++n)
        {
            const double v = input[n];
            const double u = input[n - 1];
            const double H = (referenceH(p.type, p.k, p.e, p.eta, v) - referenceH(p.type, p.k, p.e, p.eta, u)) / (v - u);
            EXPECT_NEAR(deviationOf(s, 0, v), H, 1e-12) << "step to " << v;
        }
    }
}

TEST(ShaperDeviation, ParameterChangeRecomputesThePreviousAntiderivative)
{
    const Params before { 1.5, 0.3, 0.2, TipoCurva::cast };
    const Params after[] {
        { 2.5, 0.3, 0.2, TipoCurva::cast },
        { 1.5, 0.7, 0.2, TipoCurva::cast },
        { 1.5, 0.3, 0.6, TipoCurva::cast },
        { 1.5, 0.3, 0.2, TipoCurva::fold },
    };
    const double p = 0.5;
    const double v = -0.3;
    for (const auto& a : after)
    {
        SCOPED_TRACE(describe(a));
        const double Hv = referenceH(a.type, a.k, a.e, a.eta, v);
        const double fresh = (Hv - referenceH(a.type, a.k, a.e, a.eta, p)) / (v - p);
        const double stale = (Hv - referenceH(before.type, before.k, before.e, before.eta, p)) / (v - p);
        // The stale and fresh quotients must differ clearly, or the test could not tell which one
        // the shaper used.
        ASSERT_GT(std::abs(fresh - stale), 1e-3);
        // Each channel, also when the other one has run under the new parameters first.
        for (int c = 0; c < 2; ++c)
        {
            Shaper s = shaperWith(before);
            deviationOf(s, c, p);
            deviationOf(s, 1 - c, 0.2);
            s.setParameters(a.k, TipoCurva::Deviation::at(a.type, a.e, a.eta));
            // The other channel has run once before the change and once after it, so channel c
            // must not reuse an antiderivative stored under the old parameters.
            deviationOf(s, 1 - c, -0.4);
            EXPECT_NEAR(deviationOf(s, c, v), fresh, 1e-12) << "channel " << c;
        }
    }
}

TEST(ShaperDeviation, ZeroDriveOutputsNothingAndForgets)
{
    Shaper s = shaperWith({ 2.0, 0.5, 0.0, TipoCurva::cast });
    deviationOf(s, 0, 0.3);
    s.setParameters(0.0, TipoCurva::Deviation::at(TipoCurva::cast, 0.5, 0.0));
    // Zero drive yields 0 and drops the stored input, so the sample after the drive returns is
    // evaluated as a first sample.
    EXPECT_EQ(deviationOf(s, 0, 0.8), 0.0);
    s.setParameters(2.0, TipoCurva::Deviation::at(TipoCurva::cast, 0.5, 0.0));
    const auto dev = TipoCurva::Deviation::at(TipoCurva::cast, 0.5, 0.0);
    EXPECT_DOUBLE_EQ(deviationOf(s, 0, -0.4), dev.d(2.0 * -0.4) / 2.0);
}

TEST(ShaperDeviation, BothChannelsAtOnceMatchEachChannelAlone)
{
    // Random steps (some tiny), a channel that sits out for a while and
    // parameter changes on the way: every lane must give the bits it gives
    // when its channel runs alone.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> level(-1.5, 1.5);
    for (const auto& p : kParams)
    {
        SCOPED_TRACE(describe(p));
        Shaper both = shaperWith(p);
        Shaper alone[] { shaperWith(p), shaperWith(p) };
        tx::Pair v { 0.2, -0.3 };
        for (int n = 0; n < 400; ++n)
        {
            if (n == 150)
                for (Shaper* s : { &both, &alone[0], &alone[1] })
                    s->setParameters(p.k * 1.5, TipoCurva::Deviation::at(p.type, 0.5 * p.e, p.eta));
            for (int c = 0; c < 2; ++c)
                v[c] = n % 7 == 3 ? v[c] + 1e-6 : level(rng);
            // Channel 1 sits out for samples 200 to 260, and its lone shaper is not called then.
            // Matching afterwards requires the joint shaper to treat that channel as if those
            // samples never came.
            const std::array<bool, 2> active { true, n < 200 || n > 260 };
            const tx::Pair out = both.deviation(v, active);
            for (int c = 0; c < 2; ++c)
            {
                const double expected = active[(std::size_t) c] ? deviationOf(alone[c], c, v[c]) : 0.0;
                ASSERT_EQ(out[c], expected) << "sample " << n << " channel " << c;
            }
        }
    }
}

// A run of antiderivatives gives, at every instruction-set level up to the
// machine's, each wanted lane's bits from the baseline's one-Pair evaluation,
// whatever the run's length (the widest form takes two Quads at a time and
// an odd last one alone), across the curves' ranges.
TEST(ShaperDeviation, RunsOfAntiderivativesGiveEachLanesBitsAtEveryLevel)
{
    // Levels above baseline are tested only where the machine offers them.
    std::vector<tx::simd::Level> levels { tx::simd::Level::baseline };
    for (const auto level : { tx::simd::Level::avx2, tx::simd::Level::avx512 })
        if (level <= tx::simd::available())
            levels.push_back(level);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> input(-6.0, 6.0);
    // The patterns are all four lanes, and one with two lanes unwanted whose outputs go unchecked.
    const tx::LaneFlags<tx::Quad> wantedPatterns[] { { true, true, true, true }, { true, false, false, true } };
    for (const Params& p : kParams)
        for (const auto& wanted : wantedPatterns)
            for (int count = 0; count <= 7; ++count)
            {
                std::vector<double> v((std::size_t) (4 * count));
                for (double& x : v)
                    x = input(rng);
                Shaper reference = shaperWith(p);
                reference.attachTables(tx::simd::Level::baseline);
                for (const auto level : levels)
                {
                    SCOPED_TRACE(describe(p) + " level " + std::to_string((int) level) + ", " + std::to_string(count) + " Quads");
                    Shaper s = shaperWith(p);
                    s.attachTables(level);
                    // One extra slot holding 7.0 catches writes past the run.
                    std::vector<double> out(v.size() + 1, 7.0);
                    s.antiderivatives(v.data(), count, wanted, out.data());
                    for (std::size_t i = 0; i < v.size(); ++i)
                        if (wanted[i % 4])
                        {
                            // The baseline reference evaluates the same value in both lanes of a
                            // Pair and takes lane 0.
                            const double expected = reference.antiderivative(tx::Pair { v[i], v[i] }, { true, true })[0];
                            ASSERT_EQ(out[i], expected) << "lane " << i;
                        }
                    EXPECT_EQ(out[v.size()], 7.0) << "wrote past the run";
                }
            }
}

// A band's ADD and MELT shapers share one four-lane pass for their
// antiderivatives; each must still give the bits of its own deviation(), at
// every instruction-set level, through first samples, tiny steps, an
// inactive channel and a parameter change.
TEST(ShaperDeviation, TwoShapersAtOnceMatchEachAlone)
{
    // available() may itself be baseline, in which case both passes run at the same level.
    for (const tx::simd::Level level : { tx::simd::Level::baseline, tx::simd::available() })
        for (const Params& p : kParams)
        {
            SCOPED_TRACE(std::string(tx::kTipoEn[p.type]) + (level == tx::simd::Level::baseline ? " baseline" : " widest"));
            const auto curve = TipoCurva::Deviation::at(p.type, p.e, p.eta);
            Shaper jointA, jointB, aloneA, aloneB;
            for (Shaper* s : { &jointA, &jointB, &aloneA, &aloneB })
            {
                s->attachTables(level);
                s->setParameters(p.k, curve);
            }
            for (int i = 0; i < 400; ++i)
            {
                // The drive halves for all four shapers together, so joint and lone paths see the
                // same parameter change.
                if (i == 200)
                    for (Shaper* s : { &jointA, &jointB, &aloneA, &aloneB })
                        s->setParameters(0.5 * p.k, curve);
                const double x = 0.9 * std::sin(0.07 * i);
                const tx::Pair v0 { x, i % 50 < 3 ? x : -0.5 * x }; // now and then a tiny step
                const tx::Pair v1 { 1.7 * x, 0.3 - x };
                // Channel 1 is inactive for samples 100 to 120.
                const std::array<bool, 2> active { true, i < 100 || i > 120 };
                tx::Pair d0, d1;
                // deviations() runs both shapers' antiderivatives through one four-lane pass;
                // aloneA and aloneB give the per-shaper bits it must equal.
                Shaper::deviations(jointA, v0, jointB, v1, active, d0, d1);
                const tx::Pair e0 = aloneA.deviation(v0, active);
                const tx::Pair e1 = aloneB.deviation(v1, active);
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_EQ(d0[c], e0[c]) << "sample " << i << " channel " << c;
                    ASSERT_EQ(d1[c], e1[c]) << "sample " << i << " channel " << c;
                }
            }
        }
}
