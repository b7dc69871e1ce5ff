#include "BandKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using tx::BandKernels;

constexpr int kMost = 39; // 4 n + 3: the widest level ends on two samples and a lone one

// Both channels of count + 1 (by default kMost + 1) samples side by side,
// the first being the sample before the run; now and then a step too tiny
// for a quotient.
struct Arrays
{
    std::vector<double> a;

    explicit Arrays(unsigned seed, double scale = 1.0, int count = kMost) : a(2 * (std::size_t) (count + 1))
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = i >= 4 && i % 7 == 0 ? a[i - 2] + 1e-9 : scale * u(rng);
    }
    const double* run() const { return a.data() + 2; }
};

std::vector<double> zeros() { return std::vector<double>(2 * kMost, 0.0); }

// A curve at an operating point where its series holds, driven by 2.5.
const tx::TipoCurva::Deviation kCurve = tx::TipoCurva::Deviation::at(tx::TipoCurva::cast, 0.3, 0.2);
const BandKernels::Curve kDriven { &kCurve, 2.5, 1.0 / 2.5 };

bool sameBits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// What one level gives for every kernel over the first count samples.
struct Results
{
    std::vector<double> processed = zeros(), clean = zeros(), wet = zeros(), cleanSum = zeros(), drySum = zeros();
    std::vector<double> quotients = zeros(), quietQuotients = zeros(), h = zeros(), q = zeros(), shaped = zeros();
    bool tiny = false;
};

Results runAll(tx::simd::Level level, int count, bool midSide, double melt)
{
    const BandKernels& k = BandKernels::at(level);
    const Arrays x(1), levelLift(2), dry(3), H(4), xn(5), a(6), d(7), F(8, 0.5), inverse(9), hf(10), q(11);
    Results r;
    k.cleanOutputs(x.run(), levelLift.run(), 0.75, { true, false }, count, r.processed.data(), r.clean.data());
    k.collect(r.processed.data(), r.clean.data(), dry.run(), midSide, 0.6, count, r.wet.data(), r.cleanSum.data(),
              r.drySum.data());
    r.tiny = k.quotients(x.run(), H.run(), 1, kDriven, count, r.quotients.data());
    k.quotients(Arrays(1, 1e-6).run(), H.run(), 1, kDriven, count, r.quietQuotients.data());
    k.harmonics({ xn.run(), x.run(), a.run(), d.run(), F.run(), inverse.run(), melt, 0.9, count, r.h.data(),
                  r.q.data() });
    k.shapedOutputs(x.run(), hf.run(), q.run(), levelLift.run(), 0.5, 0.75, count, r.shaped.data());
    return r;
}

// Each test at every instruction set the kernels come in; those this
// processor lacks, or TOLVEX_SIMD rules out, are skipped.
class BandKernelsAt : public ::testing::TestWithParam<tx::simd::Level>
{
protected:
    void SetUp() override
    {
        if (GetParam() > tx::simd::available())
            GTEST_SKIP() << "this processor lacks the instruction set, or TOLVEX_SIMD rules it out";
    }

    const BandKernels& kernels() const { return BandKernels::at(GetParam()); }
};

std::string levelName(const ::testing::TestParamInfo<tx::simd::Level>& level)
{
    const char* names[] { "baseline", "avx2", "avx512" };
    return names[(int) level.param];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(InstructionSets, BandKernelsAt,
                         ::testing::Values(tx::simd::Level::baseline, tx::simd::Level::avx2, tx::simd::Level::avx512),
                         levelName);

// Every kernel must give the same bits at each level as at the baseline
// one, over counts that end on each width a level steps by, for M/S and
// L/R, and for each blend of ADD and MELT.
TEST_P(BandKernelsAt, EveryKernelGivesTheBaselineBits)
{
    for (const int count : { 1, 2, 3, 6, 16, 38, kMost })
        for (const bool midSide : { false, true })
            for (const double melt : { 0.0, 0.4, 1.0 })
            {
                SCOPED_TRACE("count " + std::to_string(count) + (midSide ? " M/S" : " L/R") + " melt "
                             + std::to_string(melt));
                const Results base = runAll(tx::simd::Level::baseline, count, midSide, melt);
                const Results widest = runAll(GetParam(), count, midSide, melt);
                EXPECT_TRUE(sameBits(base.processed, widest.processed));
                EXPECT_TRUE(sameBits(base.clean, widest.clean));
                EXPECT_TRUE(sameBits(base.wet, widest.wet));
                EXPECT_TRUE(sameBits(base.cleanSum, widest.cleanSum));
                EXPECT_TRUE(sameBits(base.drySum, widest.drySum));
                EXPECT_TRUE(sameBits(base.quotients, widest.quotients));
                EXPECT_TRUE(sameBits(base.quietQuotients, widest.quietQuotients));
                EXPECT_TRUE(sameBits(base.h, widest.h));
                EXPECT_TRUE(sameBits(base.q, widest.q));
                EXPECT_TRUE(sameBits(base.shaped, widest.shaped));
                EXPECT_EQ(base.tiny, widest.tiny);
            }
}

// The kernels against the formulas they stand for, sample by sample.
TEST_P(BandKernelsAt, ResultsFollowTheirFormulas)
{
    const Arrays x(1), levelLift(2), dry(3), H(4);
    const BandKernels& k = kernels();
    auto processed = zeros(), clean = zeros(), wet = zeros(), cleanSum = zeros(), drySum = zeros();
    // Channel 0 shaped, channel 1 left alone.
    k.cleanOutputs(x.run(), levelLift.run(), 0.75, { true, false }, kMost, processed.data(), clean.data());
    k.collect(processed.data(), clean.data(), dry.run(), true, 0.6, kMost, wet.data(), cleanSum.data(),
              drySum.data());
    auto quotients = zeros();
    // The arrays hold tiny steps far from 0: CAST has a lane form for them.
    EXPECT_FALSE(k.quotients(x.run(), H.run(), 1, kDriven, kMost, quotients.data()));
    for (int j = 0; j < kMost; ++j)
    {
        const double* v = x.run() + 2 * j;
        const double L = levelLift.run()[2 * j];
        const double y0 = v[0] + (v[0] * L - v[0]) * 0.75;
        ASSERT_EQ(processed[(std::size_t) (2 * j)], y0) << j;
        ASSERT_EQ(processed[(std::size_t) (2 * j + 1)], v[1]) << j;
        // Mid and side back to left and right.
        ASSERT_EQ(wet[(std::size_t) (2 * j)], 0.0 + 0.6 * (y0 + v[1])) << j;
        ASSERT_EQ(wet[(std::size_t) (2 * j + 1)], 0.0 + 0.6 * (y0 - v[1])) << j;
        ASSERT_EQ(drySum[(std::size_t) (2 * j)], 0.0 + 0.6 * dry.run()[2 * j]) << j;
        for (int c = 0; c < 2; ++c)
        {
            const int i = 2 * j + c;
            const double step = x.run()[i] - x.run()[i - 2];
            if (std::abs(kDriven.k * step) > 1e-4)
            {
                ASSERT_EQ(quotients[(std::size_t) i], (H.run()[i] - H.run()[i - 2]) / step) << j;
                continue;
            }
            const double w = kDriven.k * (x.run()[i] + x.run()[i - 2]) * 0.5;
            ASSERT_EQ(quotients[(std::size_t) i], kCurve.dStable(w) * kDriven.invK) << j;
            ASSERT_NEAR(quotients[(std::size_t) i], kCurve.d(w) / kDriven.k, 1e-15) << j;
        }
    }
}

// The clean outputs for each choice of shaped channels: the LEVEL and LIFT
// formula where a channel is shaped, the input itself where it is not.
TEST_P(BandKernelsAt, CleanOutputsShapeTheChannelsAskedFor)
{
    const Arrays x(1), levelLift(2);
    for (const tx::Lanes shaped : { tx::Lanes { true, true }, tx::Lanes { true, false }, tx::Lanes { false, true },
                                    tx::Lanes { false, false } })
    {
        auto processed = zeros(), clean = zeros();
        kernels().cleanOutputs(x.run(), levelLift.run(), 0.75, shaped, kMost, processed.data(), clean.data());
        for (int i = 0; i < 2 * kMost; ++i)
        {
            const double v = x.run()[i];
            const double expected = shaped[(std::size_t) (i % 2)] ? v + (v * levelLift.run()[i] - v) * 0.75 : v;
            ASSERT_EQ(processed[(std::size_t) i], expected) << i;
            ASSERT_EQ(clean[(std::size_t) i], expected) << i;
        }
    }
}

// The tiny steps far from 0 of a curve without a lane form are left to the
// caller, which the kernel says; the other samples are its quotients.
TEST_P(BandKernelsAt, TinyStepsOfACurveWithoutALaneFormAreLeftToTheCaller)
{
    const tx::TipoCurva::Deviation fold = tx::TipoCurva::Deviation::at(tx::TipoCurva::fold, 0.3, 0.2);
    const BandKernels::Curve driven { &fold, 2.5, 1.0 / 2.5 };
    const Arrays x(1), H(4);
    auto quotients = zeros();
    EXPECT_TRUE(kernels().quotients(x.run(), H.run(), 1, driven, kMost, quotients.data()));
    for (int i = 0; i < 2 * kMost; ++i)
    {
        const double step = x.run()[i] - x.run()[i - 2];
        if (std::abs(driven.k * step) > 1e-4)
        {
            ASSERT_EQ(quotients[(std::size_t) i], (H.run()[i] - H.run()[i - 2]) / step) << i;
        }
    }
}

// Runs longer than the kernel takes at once: every quotient and every tiny
// step's mid-point as for a short run, and the mid-points of a curve without
// a lane form left to the caller, wherever in the run they fall.
TEST_P(BandKernelsAt, LongRunsGiveEachSampleItsQuotient)
{
    const tx::TipoCurva::Deviation fold = tx::TipoCurva::Deviation::at(tx::TipoCurva::fold, 0.3, 0.2);
    const BandKernels::Curve foldDriven { &fold, 2.5, 1.0 / 2.5 };
    for (const int count : { 129, 131, 301 })
    {
        const Arrays x(1, 1.0, count), H(4, 1.0, count);
        SCOPED_TRACE("count " + std::to_string(count));
        const BandKernels& k = kernels();
        std::vector<double> cast(2 * (std::size_t) count), folded(cast.size());
        EXPECT_FALSE(k.quotients(x.run(), H.run(), 1, kDriven, count, cast.data()));
        EXPECT_TRUE(k.quotients(x.run(), H.run(), 1, foldDriven, count, folded.data()));
        for (int i = 0; i < 2 * count; ++i)
        {
            const double step = x.run()[i] - x.run()[i - 2];
            const auto at = (std::size_t) i;
            if (std::abs(2.5 * step) > 1e-4)
            {
                ASSERT_EQ(cast[at], (H.run()[i] - H.run()[i - 2]) / step) << i;
                ASSERT_EQ(folded[at], cast[at]) << i;
                continue;
            }
            const double w = 2.5 * (x.run()[i] + x.run()[i - 2]) * 0.5;
            ASSERT_EQ(cast[at], kCurve.dStable(w) * kDriven.invK) << i;
        }
    }
}

namespace
{

// A quiet run, every step tiny, each channel lifted off 0 by lift.
Arrays quietRun(tx::Pair lift)
{
    Arrays quiet(1, 1e-6);
    for (std::size_t i = 0; i < quiet.a.size(); ++i)
        quiet.a[i] += lift[i % 2];
    return quiet;
}

// Quiet runs with every mid-point within the series' reach: near 0, within
// the short series' reach; one channel lifted into CAST's long series'
// reach; both lifted.
std::vector<Arrays> quietRuns()
{
    return { quietRun(tx::Pair { 0.0, 0.0 }), quietRun(tx::Pair { 0.0, -0.02 }), quietRun(tx::Pair { 0.01, 0.02 }) };
}

} // namespace

// Where every step of a run is tiny and within the series' reach, the series
// mid-points are the bits quotients() gives; one sample beyond that reach,
// or a curve whose series does not hold, and the kernel declines.
TEST_P(BandKernelsAt, SeriesMidPointsAreTheQuotientsOfAQuietRun)
{
    const Arrays H(4);
    const tx::TipoCurva::Deviation spark = tx::TipoCurva::Deviation::at(tx::TipoCurva::spark, 0.0, 0.0);
    const BandKernels::Curve sparkDriven { &spark, 2.5, 1.0 / 2.5 };
    for (const Arrays& quiet : quietRuns())
        for (const int count : { 1, 2, kMost })
        {
            const BandKernels& k = kernels();
            auto series = zeros(), quotients = zeros();
            ASSERT_TRUE(k.seriesMidPoints(quiet.run(), kDriven, count, series.data()));
            k.quotients(quiet.run(), H.run(), 1, kDriven, count, quotients.data());
            EXPECT_TRUE(sameBits(series, quotients)) << count;
            EXPECT_FALSE(k.seriesMidPoints(quiet.run(), sparkDriven, count, series.data()));
        }
    Arrays oneLoud(1, 1e-6);
    oneLoud.a[2 * 30 + 1] = 0.01;
    auto series = zeros();
    EXPECT_FALSE(kernels().seriesMidPoints(oneLoud.run(), kDriven, kMost, series.data()));
    // Every step tiny, but one channel's mid-points beyond the long series' reach.
    EXPECT_FALSE(kernels().seriesMidPoints(quietRun(tx::Pair { 0.0, 0.03 }).run(), kDriven, kMost, series.data()));
}

// Quiet runs: every step is tiny and every mid-point within the series'
// reach, so each result is the series' mid-point deviation, the short or
// the long series' as dStable takes it, and close to the curve's own; no
// mid-point is left to the caller.
TEST_P(BandKernelsAt, QuietStepsTakeTheSeriesMidPoint)
{
    const Arrays H(4);
    for (const Arrays& x : quietRuns())
    {
        auto quotients = zeros();
        EXPECT_FALSE(kernels().quotients(x.run(), H.run(), 1, kDriven, kMost, quotients.data()));
        for (int i = 0; i < 2 * kMost; ++i)
        {
            const double w = 2.5 * (x.run()[i] + x.run()[i - 2]) * 0.5;
            ASSERT_EQ(quotients[(std::size_t) i], kCurve.dStable(w) * kDriven.invK) << i;
            ASSERT_NEAR(quotients[(std::size_t) i], kCurve.d(w) / 2.5, 1e-15) << i;
        }
    }
}


// MELT's fundamental gains against Shaper's own lookup, lane by lane and
// bit for bit, at each level: amplitudes on and between the tables'
// columns, at 0 and past the tables' end, for a pure curve, a blend with
// the hard clip, the hard clip alone and no drive.
TEST_P(BandKernelsAt, FundamentalGainsAreShapersLookups)
{
    std::vector<double> envelopes;
    for (int column = 0; column < tx::Shaper::kColumns; ++column)
    {
        const double A = tx::Shaper::columnAmplitude(column);
        envelopes.insert(envelopes.end(), { A, std::nextafter(A, 0.0), std::nextafter(A, 100.0), A + 0.001 });
    }
    envelopes.insert(envelopes.end(), { 0.0, 63.99, 64.0, 64.5, 1e3, 0.3 }); // an odd count of samples
    const int count = (int) envelopes.size() / 2;
    struct Case
    {
        int type;
        double e, eta, drive;
    };
    for (const Case c : { Case { tx::TipoCurva::cast, 0.3, 0.0, 1.0 }, Case { tx::TipoCurva::fold, 0.55, 0.4, 0.5 },
                          Case { tx::TipoCurva::steel, 1.0, 1.0, 2.0 }, Case { tx::TipoCurva::tin, 0.0, 0.0, 0.0 } })
    {
        tx::Shaper shaper;
        shaper.attachTables();
        shaper.setParameters(c.drive, tx::TipoCurva::Deviation::at(c.type, c.e, c.eta));
        const tx::Shaper::GainRow row = shaper.gainRow();
        std::vector<double> gains(envelopes.size());
        kernels().fundamentalGains(row, c.drive, envelopes.data(), count, gains.data());
        for (std::size_t i = 0; i < envelopes.size(); ++i)
        {
            const double expected
                = tx::Shaper::fundamentalGain(row, std::min(c.drive * envelopes[i], tx::Shaper::kMaxAmplitude));
            ASSERT_EQ(gains[i], expected) << "type " << c.type << " envelope " << envelopes[i];
        }
    }
}

// The harmonic filters of one to three bands at each level against each
// band's own sections run on their own, bit for bit, outputs and states:
// a level's grouping of bands in vectors changes nothing, over runs
// of one, two and many samples.
TEST_P(BandKernelsAt, HarmonicFiltersRunEachBandAsItsOwnSections)
{
    const double cutoffs[3][2] { { 10.0, 2000.0 }, { 10.0, 9000.0 }, { 10.0, 20000.0 } };
    const double fades[3] { 1.0, 0.25, 0.8 };
    for (const int length : { 1, 2, kMost })
        for (int count = 1; count <= 3; ++count)
        {
            std::array<tx::SvfMap<tx::Pair>, 3> dcBlock, limit, dcBlockAlone, limitAlone;
            std::array<std::vector<double>, 3> h, alone;
            std::array<BandKernels::HarmonicFilters, 3> filters;
            for (int k = 0; k < count; ++k)
            {
                tx::SvfSection section;
                section.setCutoff(cutoffs[k][0], 96000.0);
                dcBlock[(std::size_t) k].copyCoefficients(section, tx::SvfOutput::highPass);
                section.setCutoff(cutoffs[k][1], 96000.0);
                limit[(std::size_t) k].copyCoefficients(section, tx::SvfOutput::lowPass);
                // A run already under way.
                dcBlock[(std::size_t) k].s1 = tx::Pair { 0.01 * k, -0.02 };
                limit[(std::size_t) k].s2 = tx::Pair { -0.03, 0.01 * k };
                dcBlockAlone[(std::size_t) k] = dcBlock[(std::size_t) k];
                limitAlone[(std::size_t) k] = limit[(std::size_t) k];
                h[(std::size_t) k] = Arrays(20 + (unsigned) k).a;
                alone[(std::size_t) k] = h[(std::size_t) k];
                filters[(std::size_t) k] = { &dcBlock[(std::size_t) k], &limit[(std::size_t) k], fades[k],
                                             h[(std::size_t) k].data() };
            }
            kernels().filterHarmonics(filters.data(), count, length);
            for (std::size_t k = 0; k < (std::size_t) count; ++k)
            {
                for (int j = 0; j < length; ++j)
                {
                    tx::Pair x;
                    std::memcpy(&x, alone[k].data() + 2 * j, sizeof x);
                    const tx::Pair y = limitAlone[k].step(dcBlockAlone[k].step(fades[k] * x));
                    std::memcpy(alone[k].data() + 2 * j, &y, sizeof y);
                }
                SCOPED_TRACE("length " + std::to_string(length) + " count " + std::to_string(count) + " band "
                             + std::to_string(k));
                EXPECT_TRUE(sameBits(h[k], alone[k]));
                for (int c = 0; c < 2; ++c)
                {
                    EXPECT_EQ(dcBlock[k].s1[c], dcBlockAlone[k].s1[c]);
                    EXPECT_EQ(dcBlock[k].s2[c], dcBlockAlone[k].s2[c]);
                    EXPECT_EQ(limit[k].s1[c], limitAlone[k].s1[c]);
                    EXPECT_EQ(limit[k].s2[c], limitAlone[k].s2[c]);
                }
            }
        }
}
