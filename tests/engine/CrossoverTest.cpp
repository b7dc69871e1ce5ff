#include "Crossover.h"
#include "Edges.h"
#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kThird = std::cbrt(2.0); // a third of an octave

using edgecases::Edges;
using edgecases::withEdges;

double gapShare(double upper, double lower)
{
    return std::clamp(3.0 * std::log2(upper / lower), 0.0, 1.0);
}

// ---------------------------------------------------------------- edge conditioning

TEST(CrossoverEdges, ConditioningOrdersLimitsAndSpacesTheEdges)
{
    struct Case
    {
        Edges in;
        double fs;
        std::array<double, 5> expected;
    };
    const double top441 = 0.45 * 44100.0;
    const Case cases[] = {
        { { "defaults pass unchanged", 180, 180, 3200, 3200, 20000 }, 48000, { 180, 180, 3200, 3200, 20000 } },
        { { "NaN xlow is 1000 Hz", kNaN, 180, 3200, 3200, 20000 }, 48000, { 1000, 1000, 3200, 3200, 20000 } },
        { { "infinite midTo is 1000 Hz", 180, 180, kInf, 3200, 20000 }, 48000, { 180, 180, 1000, 3200, 20000 } },
        { { "NaN hiTo is 1000 Hz, then a third above xhigh", 180, 180, 3200, 3200, kNaN }, 48000,
          { 180, 180, 3200, 3200, 3200 * kThird } },
        { { "midFrom below xlow is raised to it", 500, 300, 3200, 3200, 20000 }, 48000, { 500, 500, 3200, 3200, 20000 } },
        { { "midTo below 2 midFrom is raised an octave above", 300, 500, 600, 3200, 20000 }, 48000,
          { 300, 500, 1000, 3200, 20000 } },
        { { "xhigh below midTo is raised to it", 180, 180, 3000, 2000, 20000 }, 48000, { 180, 180, 3000, 3000, 20000 } },
        { { "high band spans at least a third", 180, 180, 3200, 10000, 11000 }, 48000,
          { 180, 180, 3200, 10000, 10000 * kThird } },
        { { "44.1 kHz top squeezes the lower edges", 20000, 20000, 20000, 20000, 20000 }, 44100,
          { top441 / (2 * kThird), top441 / (2 * kThird), top441 / kThird, top441 / kThird, top441 } },
        { { "8 kHz top pulls the high edges down", 180, 180, 3200, 3200, 20000 }, 8000,
          { 180, 180, 3600 / kThird, 3600 / kThird, 3600 } },
        { { "edges below 20 Hz are 20 Hz", 5, -100, 0, 10, 1 }, 48000, { 20, 20, 40, 40, 40 * kThird } },
        { { "96 kHz keeps the 20 kHz limit", 180, 180, 3200, 3200, 30000 }, 96000, { 180, 180, 3200, 3200, 20000 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in.name);
        const auto e = tx::Crossover::conditionEdges(withEdges(c.in), c.fs);
        for (std::size_t n = 0; n < e.size(); ++n)
            EXPECT_NEAR(e[n], c.expected[n], 1e-9 * c.expected[n]) << "edge " << n;
    }
}

TEST(CrossoverEdges, GapWeightsFollowTheEdgeDistances)
{
    struct Case
    {
        Edges in;
        double fs;
        std::array<double, 3> expected;
    };
    const Case cases[] = {
        { { "joined at 48 kHz: no gaps", 180, 180, 3200, 3200, 20000 }, 48000, { 0, 0, 0 } },
        { { "joined at 44.1 kHz: hiTo is the top", 180, 180, 3200, 3200, 20000 }, 44100, { 0, 0, 0 } },
        { { "gaps wider than a third pass whole", 150, 300, 2000, 5000, 12000 }, 48000, { 1, 1, 1 } },
        { { "narrow gaps pass in part", 1000, 1100, 4000, 4400, 18000 }, 48000,
          { 3 * std::log2(1.1), 3 * std::log2(1.1), 3 * std::log2(20000.0 / 18000.0) } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in.name);
        tx::Crossover x;
        x.prepare(c.fs);
        x.update(withEdges(c.in));
        for (int g = 0; g < 3; ++g)
            EXPECT_NEAR(x.gapWeight(g), c.expected[(std::size_t) g], 1e-12) << "gap " << g;
    }
}

// ---------------------------------------------------------------- frequency responses

// Impulse responses of the four outputs of channel 0, long enough to settle.
struct Responses
{
    static constexpr std::size_t kLength = 65536;

    Responses(double rate, const Edges& edges) : fs(rate)
    {
        x.prepare(fs);
        x.update(withEdges(edges));
        for (auto& r : response)
            r.assign(kLength, 0.0);
        for (std::size_t i = 0; i < kLength; ++i)
        {
            const auto s = x.process(i == 0 ? 1.0 : 0.0);
            response[0][i] = s.low;
            response[1][i] = s.mid;
            response[2][i] = s.high;
            response[3][i] = s.unprocessed;
        }
    }

    // DFT of low, mid, high and unprocessed at frequency f.
    std::array<std::complex<double>, 4> spectrum(double f) const
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / fs);
        std::complex<double> w = 1.0;
        std::array<std::complex<double>, 4> sum {};
        for (std::size_t i = 0; i < kLength; ++i)
        {
            for (std::size_t k = 0; k < 4; ++k)
                sum[k] += response[k][i] * w;
            w *= step;
        }
        return sum;
    }

    double fs;
    tx::Crossover x;
    std::array<std::vector<double>, 4> response;
};

struct ResponseCase
{
    double fs;
    Edges edges;
};

void PrintTo(const ResponseCase& c, std::ostream* os)
{
    *os << c.fs << " Hz, " << c.edges.name;
}

class CrossoverResponse : public ::testing::TestWithParam<ResponseCase>
{
protected:
    // Log-spaced from 10 Hz to 0.45 fs, plus the split points themselves.
    std::vector<double> probeFrequencies() const
    {
        std::vector<double> f;
        const int count = 60;
        for (int i = 0; i < count; ++i)
            f.push_back(10.0 * std::pow(0.45 * r.fs / 10.0, i / double(count - 1)));
        for (int n = 0; n < tx::Crossover::kPoints; ++n)
            f.push_back(r.x.frequency(n));
        return f;
    }

    // Expected magnitudes of low, mid, high and unprocessed at f. A bilinear
    // Butterworth section at fc has |LP|^2 = 1/(1 + p^4) and |HP|^2 = p^4/(1 + p^4)
    // with p = tan(pi f/fs)/tan(pi fc/fs); region n is LP^2 of point n after HP^2
    // of the points below it, and all regions share one phase after compensation,
    // so the bands' magnitudes are the weighted sums of the regions' magnitudes.
    std::array<double, 4> model(double f) const
    {
        const double fs = r.fs;
        std::array<double, 6> region {};
        double above = 1.0;
        for (int n = 0; n < tx::Crossover::kPoints; ++n)
        {
            const double p4 = std::pow(std::tan(kPi * f / fs) / std::tan(kPi * r.x.frequency(n) / fs), 4.0);
            region[(std::size_t) n] = above / (1.0 + p4);
            above *= p4 / (1.0 + p4);
        }
        region[5] = above;
        const double top = std::min(0.45 * fs, 20000.0);
        const double w0 = gapShare(r.x.frequency(1), r.x.frequency(0));
        const double w1 = gapShare(r.x.frequency(3), r.x.frequency(2));
        const double w2 = gapShare(top, r.x.frequency(4));
        return { region[0] + (1 - w0) * region[1], region[2] + (1 - w1) * region[3], region[4] + (1 - w2) * region[5],
                 w0 * region[1] + w1 * region[3] + w2 * region[5] };
    }

    const Responses r { GetParam().fs, GetParam().edges };
};

TEST_P(CrossoverResponse, RegionsSumFlat)
{
    for (double f : probeFrequencies())
    {
        const auto s = r.spectrum(f);
        const double db = 20.0 * std::log10(std::abs(s[0] + s[1] + s[2] + s[3]));
        EXPECT_NEAR(db, 0.0, 0.01) << "at " << f << " Hz";
    }
}

TEST_P(CrossoverResponse, BandsHaveLinkwitzRileyShape)
{
    const char* names[] = { "low", "mid", "high", "unprocessed" };
    for (double f : probeFrequencies())
    {
        const auto s = r.spectrum(f);
        const auto expected = model(f);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(std::abs(s[k]), expected[k], 1e-6) << names[k] << " at " << f << " Hz";
    }
}

const Edges kJoined { "edges joined", 180, 180, 3200, 3200, 20000 };
const Edges kOpen { "gaps open", 150, 300, 2000, 5000, 12000 };
const Edges kNarrow { "gaps narrow", 1000, 1100, 4000, 4400, 18000 };

INSTANTIATE_TEST_SUITE_P(RatesAndArrangements, CrossoverResponse,
                         ::testing::Values(ResponseCase { 44100, kJoined }, ResponseCase { 48000, kJoined },
                                           ResponseCase { 96000, kJoined }, ResponseCase { 44100, kOpen },
                                           ResponseCase { 48000, kOpen }, ResponseCase { 96000, kOpen },
                                           ResponseCase { 44100, kNarrow }, ResponseCase { 48000, kNarrow },
                                           ResponseCase { 96000, kNarrow }));

TEST(CrossoverResponseAtEdges, OpenSplitIsMinus6dBOnBothSides)
{
    // Fully open gaps with the neighbouring points 3 octaves and more away: at
    // the low band's top and at the high band's top, the band below and the
    // unprocessed region above each pass half the amplitude (LR4).
    const Edges wide { "wide", 50, 800, 1600, 1600, 12800 };
    struct Probe
    {
        const char* what;
        int point;
        std::size_t output; // low, mid, high, unprocessed
    };
    const Probe probes[] = { { "low band at xlow", 0, 0 },
                             { "gap above xlow", 0, 3 },
                             { "high band at hi_to", 4, 2 },
                             { "region above hi_to", 4, 3 } };
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const Responses r(fs, wide);
        for (const Probe& p : probes)
        {
            SCOPED_TRACE(p.what);
            const auto s = r.spectrum(r.x.frequency(p.point));
            EXPECT_NEAR(20.0 * std::log10(std::abs(s[p.output])), 20.0 * std::log10(0.5), 0.01) << "at " << fs << " Hz";
        }
    }
}

// ---------------------------------------------------------------- both channels at once

TEST(CrossoverStereo, MatchesEachChannelRunAlone)
{
    // Gliding edges with open gaps, different noise per channel and a few
    // non-finite samples: each channel of the pair must give the bits it
    // gives when it runs alone, so the channels never leak into each other.
    // The pair runs with the widest instruction set, the lone channels with
    // the baseline one, so the levels must agree bit for bit as well.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    tx::Settings s = withEdges({ "open", 150, 300, 2000, 5000, 12000 });
    tx::Crossover stereo, left, right;
    stereo.prepare(48000.0, tx::simd::available());
    for (tx::Crossover* x : { &left, &right })
        x->prepare(48000.0, tx::simd::Level::baseline);
    for (int i = 0; i < 9600; ++i)
    {
        if (i == 4800)
            s.xlow = s.midFrom = 900.0;
        if (i % tx::Crossover::kUpdateInterval == 0)
        {
            for (tx::Crossover* x : { &stereo, &left, &right })
                x->update(s);
        }
        const double x0 = i == 100 ? kNaN : noise(rng);
        const double x1 = i == 200 ? -kInf : noise(rng);
        const auto both = stereo.processStereo(x0, x1);
        const tx::Crossover::Split alone[] { left.process(x0), right.process(x1) };
        for (std::size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ(both[c].low, alone[c].low) << "sample " << i << " channel " << c;
            ASSERT_EQ(both[c].mid, alone[c].mid) << "sample " << i << " channel " << c;
            ASSERT_EQ(both[c].high, alone[c].high) << "sample " << i << " channel " << c;
            ASSERT_EQ(both[c].unprocessed, alone[c].unprocessed) << "sample " << i << " channel " << c;
        }
    }
}

TEST(CrossoverRuns, RunsWithUpdatesInsideGiveTheBitsOfSampleBySampleProcessing)
{
    // A run pipelines the points, so each point must take an update's
    // coefficients exactly at the sample it applies from. Runs of several
    // lengths (one sample, shorter than the pipeline, whole and split
    // intervals, the longest) with gliding edges and updates at every
    // interval start inside them, against one sample per call.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int lengths[] { 1, 3, 4, 5, 31, 32, 33, 100, tx::Crossover::kMaxRun, 7, 256, 64 };
    const Edges sets[] { { "open", 150, 300, 2000, 5000, 12000 }, { "moved", 900, 1100, 3000, 7000, 16000 } };
    tx::Settings s = withEdges(sets[0]);
    tx::Crossover runs, single;
    runs.prepare(48000.0);
    single.prepare(48000.0);
    std::vector<double> x0, x1;
    std::vector<std::array<tx::Crossover::Split, 2>> out(tx::Crossover::kMaxRun);
    long t = 0;
    for (int round = 0; round < 6; ++round)
        for (const int length : lengths)
        {
            // Every edge jumps now and then, so all points keep gliding.
            if (t % 300 < 40)
                s = withEdges(sets[round % 2 == 0 ? 1 : 0]);
            x0.resize((std::size_t) length);
            x1.resize((std::size_t) length);
            for (int i = 0; i < length; ++i)
            {
                x0[(std::size_t) i] = noise(rng);
                x1[(std::size_t) i] = noise(rng);
            }
            for (long i = t; i < t + length; ++i)
                if (i % tx::Crossover::kUpdateInterval == 0)
                    runs.update(s, (int) (i - t));
            runs.processBlock(x0.data(), x1.data(), length, out.data());
            for (int i = 0; i < length; ++i, ++t)
            {
                if (t % tx::Crossover::kUpdateInterval == 0)
                    single.update(s);
                const auto expected = single.processStereo(x0[(std::size_t) i], x1[(std::size_t) i]);
                for (std::size_t c = 0; c < 2; ++c)
                {
                    const auto& got = out[(std::size_t) i][c];
                    ASSERT_EQ(got.low, expected[c].low) << "sample " << t << " channel " << c;
                    ASSERT_EQ(got.mid, expected[c].mid) << "sample " << t << " channel " << c;
                    ASSERT_EQ(got.high, expected[c].high) << "sample " << t << " channel " << c;
                    ASSERT_EQ(got.unprocessed, expected[c].unprocessed) << "sample " << t << " channel " << c;
                }
            }
        }
}

TEST(CrossoverRuns, LongBlocksGoThroughInRuns)
{
    // A block longer than a run, with an update scheduled at its start,
    // gives the bits of the same samples one at a time.
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    constexpr int kLength = 2 * tx::Crossover::kMaxRun + 123;
    std::vector<double> x0(kLength), x1(kLength);
    for (int i = 0; i < kLength; ++i)
    {
        x0[(std::size_t) i] = noise(rng);
        x1[(std::size_t) i] = noise(rng);
    }
    const tx::Settings s = withEdges({ "open", 150, 300, 2000, 5000, 12000 });
    tx::Crossover block, single;
    block.prepare(48000.0);
    single.prepare(48000.0);
    block.update(s);
    single.update(s);
    std::vector<std::array<tx::Crossover::Split, 2>> out(kLength);
    block.processBlock(x0.data(), x1.data(), kLength, out.data());
    for (int i = 0; i < kLength; ++i)
    {
        const auto expected = single.processStereo(x0[(std::size_t) i], x1[(std::size_t) i]);
        for (std::size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ(out[(std::size_t) i][c].low, expected[c].low) << "sample " << i;
            ASSERT_EQ(out[(std::size_t) i][c].unprocessed, expected[c].unprocessed) << "sample " << i;
        }
    }
}

// ---------------------------------------------------------------- instruction-set levels

class CrossoverLevels : public ::testing::TestWithParam<tx::simd::Level>
{
};

TEST_P(CrossoverLevels, GiveTheBitsOfTheBaseline)
{
    // Each wider level arranges the filters its own way and pipelines the
    // points with its own spacing; every output must still be the
    // baseline's bit for bit: blocks of many lengths (shorter than the
    // pipeline, across runs), gliding edges with updates inside the blocks,
    // non-finite samples, lone channels and both output layouts.
    const tx::simd::Level level = GetParam();
    if (level > tx::simd::available())
        GTEST_SKIP() << "this processor (or TOLVEX_SIMD) does not offer the level";
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int lengths[] { 1, 2, 3, 7, 8, 9, 17, 31, 32, 100, tx::Crossover::kMaxRun, 600, 5, 64 };
    const Edges sets[] { { "open", 150, 300, 2000, 5000, 12000 }, { "moved", 900, 1100, 3000, 7000, 16000 } };
    tx::Settings s = withEdges(sets[0]);
    tx::Crossover wide, baseline;
    wide.prepare(48000.0, level);
    baseline.prepare(48000.0, tx::simd::Level::baseline);
    std::vector<double> x0, x1;
    std::array<std::vector<double>, 4> wideRegions, baseRegions;
    std::vector<std::array<tx::Crossover::Split, 2>> wideSplits, baseSplits;
    long t = 0;
    int block = 0;
    for (int round = 0; round < 4; ++round)
        for (const int length : lengths)
        {
            ++block;
            if (t % 500 < 64)
                s = withEdges(sets[(round + block) % 2]);
            const std::size_t n = (std::size_t) length;
            x0.resize(n);
            x1.resize(n);
            for (std::size_t i = 0; i < n; ++i)
            {
                x0[i] = noise(rng);
                x1[i] = noise(rng);
            }
            if (block % 5 == 0)
                x0[n / 2] = kNaN;
            if (block % 7 == 0)
                x1[n - 1] = -kInf;
            for (long i = t; i < t + length; ++i)
                if (i % tx::Crossover::kUpdateInterval == 0)
                    for (tx::Crossover* x : { &wide, &baseline })
                        x->update(s, (int) (i - t));
            const double* right = block % 4 == 3 ? nullptr : x1.data();
            SCOPED_TRACE("block " + std::to_string(block) + " of " + std::to_string(length) + " samples");
            if (block % 2 == 0)
            {
                for (auto* regions : { &wideRegions, &baseRegions })
                    for (auto& r : *regions)
                        r.assign(2 * n, 0.0);
                const auto into = [](std::array<std::vector<double>, 4>& r) {
                    return tx::Crossover::Regions { r[0].data(), r[1].data(), r[2].data(), r[3].data() };
                };
                wide.processBlock(x0.data(), right, length, into(wideRegions));
                baseline.processBlock(x0.data(), right, length, into(baseRegions));
                for (std::size_t r = 0; r < 4; ++r)
                    for (std::size_t i = 0; i < 2 * n; ++i)
                        ASSERT_EQ(wideRegions[r][i], baseRegions[r][i]) << "region " << r << " at " << i;
            }
            else
            {
                wideSplits.assign(n, {});
                baseSplits.assign(n, {});
                wide.processBlock(x0.data(), right, length, wideSplits.data());
                baseline.processBlock(x0.data(), right, length, baseSplits.data());
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t c = 0; c < 2; ++c)
                    {
                        const auto& a = wideSplits[i][c];
                        const auto& b = baseSplits[i][c];
                        ASSERT_EQ(a.low, b.low) << "sample " << i << " channel " << c;
                        ASSERT_EQ(a.mid, b.mid) << "sample " << i << " channel " << c;
                        ASSERT_EQ(a.high, b.high) << "sample " << i << " channel " << c;
                        ASSERT_EQ(a.unprocessed, b.unprocessed) << "sample " << i << " channel " << c;
                    }
            }
            for (tx::Crossover* x : { &wide, &baseline })
                x->flushDenormals();
            t += length;
        }
}

std::string wideLevelName(const ::testing::TestParamInfo<tx::simd::Level>& level)
{
    return level.param == tx::simd::Level::avx2 ? "avx2" : "avx512";
}

INSTANTIATE_TEST_SUITE_P(WiderLevels, CrossoverLevels,
                         ::testing::Values(tx::simd::Level::avx2, tx::simd::Level::avx512), wideLevelName);

// ---------------------------------------------------------------- through the engine

class CrossoverInEngine : public ::testing::Test
{
protected:
    static constexpr double kFs = 48000.0;
    static constexpr std::size_t kBlock = 480; // a whole number of update intervals

    void SetUp() override { engine.prepare(kFs); }

    // Runs n mono samples through the engine in blocks, in place.
    void run(double* data, std::size_t n)
    {
        for (std::size_t start = 0; start < n; start += kBlock)
        {
            double* ch[] = { data + start };
            engine.process(ch, 1, (int) std::min(kBlock, n - start));
        }
    }

    tx::Engine engine;
};

TEST_F(CrossoverInEngine, EdgeStepGlidesWithoutClick)
{
    const double amplitude = 0.5, freq = 1000.0;
    std::vector<double> y(24000);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = amplitude * std::sin(2.0 * kPi * freq * double(i) / kFs);

    // 100 ms (150 updates) at the default edges, then xlow (and with it
    // mid_from) jumps from 180 to 5000 Hz.
    const std::size_t tenth = 4800;
    run(y.data(), tenth);
    engine.settings.xlow = 5000.0;
    run(y.data() + tenth, tenth);

    // Each update covers the fraction a = 32/(0.02 fs) of the remaining log distance.
    const double a = 32.0 / (0.02 * kFs);
    const double gliding = 5000.0 * std::pow(180.0 / 5000.0, std::pow(1.0 - a, 150.0));
    EXPECT_NEAR(engine.crossover().frequency(0), gliding, 1e-9 * gliding);
    EXPECT_NEAR(engine.crossover().frequency(1), gliding, 1e-9 * gliding);

    run(y.data() + 2 * tenth, y.size() - 2 * tenth);
    EXPECT_NEAR(engine.crossover().frequency(0), 5000.0, 1e-9 * 5000.0);

    // The all-passed sine keeps its slope; a coefficient jump would add a step
    // several times the sine's largest.
    const double sineStep = 2.0 * amplitude * std::sin(kPi * freq / kFs);
    double largest = 0.0;
    for (std::size_t i = tenth / 2; i < y.size(); ++i)
        largest = std::max(largest, std::abs(y[i] - y[i - 1]));
    EXPECT_LT(largest, 1.2 * sineStep);
}

TEST_F(CrossoverInEngine, ResetAdoptsTheEdgesAtOnce)
{
    engine.settings.xlow = 60.0;
    engine.settings.midTo = 8000.0;
    engine.settings.xhigh = 9000.0;
    engine.reset();
    const auto target = tx::Crossover::conditionEdges(engine.settings, kFs);
    for (int n = 0; n < tx::Crossover::kPoints; ++n)
        EXPECT_NEAR(engine.crossover().frequency(n), target[(std::size_t) n], 1e-9 * target[(std::size_t) n]);
}

TEST_F(CrossoverInEngine, NonFiniteInputEntersAsSilence)
{
    // Channel 0 carries NaN and infinities where channel 1 carries zeros.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> poisoned(4096), clean(4096);
    for (std::size_t i = 0; i < clean.size(); ++i)
        poisoned[i] = clean[i] = noise(rng);
    for (std::size_t i : { 100, 101, 1500 })
        clean[i] = 0.0;
    poisoned[100] = kNaN;
    poisoned[101] = kInf;
    poisoned[1500] = -kInf;

    for (std::size_t start = 0; start < clean.size(); start += kBlock)
    {
        double* ch[] = { poisoned.data() + start, clean.data() + start };
        engine.process(ch, 2, (int) std::min(kBlock, clean.size() - start));
    }
    for (std::size_t i = 0; i < clean.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(poisoned[i])) << "sample " << i;
        ASSERT_EQ(poisoned[i], clean[i]) << "sample " << i;
    }
}

TEST_F(CrossoverInEngine, DecayedStatesAreFlushedToZero)
{
    // An impulse decays below 1e-30 within a few thousand samples at these
    // edges; left alone the filters would ring on in denormals far longer.
    std::vector<double> y(20 * kBlock, 0.0);
    y[0] = 1.0;
    run(y.data(), y.size());
    std::vector<double> tail(kBlock, 0.0);
    run(tail.data(), tail.size());
    for (double v : tail)
        ASSERT_EQ(v, 0.0);
}

TEST_F(CrossoverInEngine, LeavesFurtherChannelsAndEmptyBlocksAlone)
{
    std::vector<double> a(kBlock, 0.25), b(kBlock, 0.25), c(kBlock, 0.25);
    double* ch[] = { a.data(), b.data(), c.data() };
    engine.process(ch, 3, (int) kBlock);
    EXPECT_NE(a[0], 0.25);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](double v) { return v == 0.25; }));

    // A block without samples neither advances the glide nor touches the audio.
    const double before = engine.crossover().frequency(0);
    engine.settings.xlow = 1000.0;
    engine.process(ch, 3, 0);
    EXPECT_EQ(engine.crossover().frequency(0), before);
}

} // namespace
