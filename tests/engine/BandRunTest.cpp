#include "Band.h"
#include "Simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocks = 24;

// A band's run told what the engine knows of the whole run (no refresh
// after the first sample, LIFT off throughout) must give the bits of the
// same run told nothing.
struct LiftCase
{
    std::string name;
    double heat;
    // LIFT amount at sample i of block b.
    double (*amount)(int b, int i);
};

std::ostream& operator<<(std::ostream& os, const LiftCase& c)
{
    return os << c.name;
}

// A band's run as the engine takes it when the band is alone: its path, the
// detectors ahead of it when the path takes them so, the run and its
// harmonics' filters.
void runAlone(tx::Band& band, tx::Band::Scratch& scratch, const tx::BandSettings& s,
              const tx::Band::RunControls& controls, const double* input, int channels, int length)
{
    const tx::Band::Path path = band.pathOf(1.0, controls, channels, length);
    const tx::Band::Detecting detecting { &band, path, input, &scratch };
    tx::Band::detectors(&detecting, tx::Band::detectsAhead(path) ? 1 : 0, controls, channels, length);
    tx::Band* bands[] { &band };
    tx::Band::Scratch* room[] { &scratch };
    if (band.run(path, s, 1.0, 1.0 / 480.0, controls, input, channels, length, nullptr, scratch))
    {
        tx::Band::filterHarmonics(bands, room, 1, length);
        band.finishShaped(length, scratch);
    }
}

// One band with its room and the run's controls.
struct Driven
{
    tx::Band band;
    std::unique_ptr<tx::Band::Scratch> scratch = std::make_unique<tx::Band::Scratch>();
    std::array<double, 2 * kBlock> wet {}, clean {}, dry {};

    Driven()
    {
        band.prepare(kFs, 12000.0);
        band.setLowEdge(180.0, kFs);
    }

    void run(const tx::BandSettings& s, const tx::Band::RunControls& controls, const double* input)
    {
        band.setTargets(s, 960);
        runAlone(band, *scratch, s, controls, input, 2, kBlock);
        wet.fill(0.0);
        clean.fill(0.0);
        dry.fill(0.0);
        band.collect(*scratch, input, 2, kBlock, { wet.data(), clean.data(), dry.data() });
    }
};

class BandRunHints : public ::testing::TestWithParam<LiftCase> {};

TEST_P(BandRunHints, GiveTheBitsOfTheRunWithoutThem)
{
    const LiftCase& c = GetParam();
    tx::BandSettings s;
    s.calor = c.heat;
    s.fundir = 0.3;
    Driven hinted, plain;
    hinted.band.reset(s, 1.0);
    plain.band.reset(s, 1.0);

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> input(2 * kBlock);
    std::array<double, kBlock> gain {}, hardness {}, liftDb {};
    std::array<bool, kBlock> refresh {}, segmentStart {};
    gain.fill(1.0);
    for (int b = 0; b < kBlocks; ++b)
    {
        // Quiet noise (where LIFT works) with a louder stretch.
        const double level = b % 6 == 3 ? 0.5 : 0.02;
        for (double& x : input)
            x = level * u(rng);
        for (int i = 0; i < kBlock; ++i)
        {
            liftDb[(std::size_t) i] = c.amount(b, i);
            refresh[(std::size_t) i] = b == 0 && i == 0;
            segmentStart[(std::size_t) i] = i % tx::Lift::kSegment == 0;
        }
        const tx::Band::RunControls told { gain.data(),         hardness.data(),   refresh.data(), segmentStart.data(),
                                           liftDb.data(),       b == 0,
                                           std::none_of(liftDb.begin(), liftDb.end(), [](double l) { return l > 0.0; }) };
        tx::Band::RunControls untold = told;
        untold.mayRefresh = true;
        untold.liftOff = false;
        hinted.run(s, told, input.data());
        plain.run(s, untold, input.data());
        for (int i = 0; i < 2 * kBlock; ++i)
        {
            ASSERT_EQ(hinted.wet[(std::size_t) i], plain.wet[(std::size_t) i]) << "block " << b << " value " << i;
            ASSERT_EQ(hinted.clean[(std::size_t) i], plain.clean[(std::size_t) i]) << "block " << b << " value " << i;
        }
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(hinted.band.envelope(ch), plain.band.envelope(ch)) << "block " << b;
    }
}

double liftOff(int, int) { return 0.0; }
// 6 dB from block 4 on.
double liftSwitchedOn(int b, int) { return b >= 4 ? 6.0 : 0.0; }
// 6 dB, gliding down to 0 over block 8, then off: the gain glides back to 1.
double liftGlidingOff(int b, int i) { return b < 8 ? 6.0 : b == 8 ? 6.0 * (1.0 - (i + 1) / (double) kBlock) : 0.0; }
// On and off from block to block, with a run that reaches 0 only on its last sample.
double liftToggled(int b, int i) { return b % 3 == 0 ? 3.0 : b % 3 == 1 ? (i + 1 == kBlock ? 0.0 : 1.0) : 0.0; }

INSTANTIATE_TEST_SUITE_P(
    LiftAmounts, BandRunHints,
    ::testing::Values(LiftCase { "off", 0.0, liftOff }, LiftCase { "off_shaped", 9.0, liftOff },
                      LiftCase { "switched_on", 0.0, liftSwitchedOn }, LiftCase { "gliding_off", 0.0, liftGlidingOff },
                      LiftCase { "gliding_off_shaped", 9.0, liftGlidingOff }, LiftCase { "toggled", 0.0, liftToggled },
                      LiftCase { "toggled_shaped", 9.0, liftToggled }),
    [](const ::testing::TestParamInfo<LiftCase>& p) { return p.param.name; });


// A band's runs give the bits of the baseline instruction set's at every
// other: the detectors, LIFT's gains and ADD's copy in each form, in every
// stereo mode, with one channel or two, shaped or not, with LIFT at work,
// at 0 or off, and in runs whose lengths are not whole stretches of the
// detectors' steps.
struct LevelCase
{
    std::string name;
    int channels;
    int mode;
    double heat;
    double lift;       // LIFT amount, dB
    bool liftOffHint;  // the run is told LIFT is off throughout (with lift 0)
};

std::ostream& operator<<(std::ostream& os, const LevelCase& c)
{
    return os << c.name;
}

class BandRunLevels : public ::testing::TestWithParam<std::tuple<LevelCase, tx::simd::Level>> {};

std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST_P(BandRunLevels, GiveTheBitsOfTheBaseline)
{
    const auto& [c, level] = GetParam();
    if (level > tx::simd::available())
        GTEST_SKIP() << "this processor lacks the instruction set";
    tx::BandSettings s;
    s.calor = c.heat;
    s.fundir = 0.3;
    s.modo = c.mode;
    Driven wide, plain;
    wide.band.prepare(kFs, 12000.0, level);
    plain.band.prepare(kFs, 12000.0, tx::simd::Level::baseline);
    for (Driven* d : { &wide, &plain })
    {
        d->band.setLowEdge(180.0, kFs);
        d->band.reset(s, 1.0);
    }

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> input(2 * kBlock);
    std::array<double, kBlock> gain {}, hardness {}, liftDb {};
    std::array<bool, kBlock> refresh {}, segmentStart {};
    gain.fill(0.9);
    liftDb.fill(c.lift);
    constexpr int kLengths[] { kBlock, 61, 7, 8, 130, 3, kBlock, 200 };
    long counter = 5; // the engine's samples, for LIFT's segments
    for (int b = 0; b < kBlocks; ++b)
    {
        const int length = kLengths[b % 8];
        // Quiet noise (where LIFT works), a louder stretch and silence; the
        // channels apart, so that mid and side differ.
        const double loudness = b % 6 == 3 ? 0.5 : b % 6 == 5 ? 0.0 : 0.02;
        for (int i = 0; i < length; ++i)
        {
            input[(std::size_t) (2 * i)] = loudness * u(rng);
            input[(std::size_t) (2 * i + 1)] = c.channels == 2 ? 0.5 * loudness * u(rng) : 0.0;
            refresh[(std::size_t) i] = b == 0 && i == 0;
            segmentStart[(std::size_t) i] = (counter + i) % tx::Lift::kSegment == 0;
        }
        counter += length;
        const tx::Band::RunControls controls { gain.data(), hardness.data(), refresh.data(), segmentStart.data(),
                                               liftDb.data(), b == 0, c.liftOffHint };
        for (Driven* d : { &wide, &plain })
        {
            d->band.setTargets(s, 960);
            runAlone(d->band, *d->scratch, s, controls, input.data(), c.channels, length);
            d->wet.fill(0.0);
            d->clean.fill(0.0);
            d->dry.fill(0.0);
            d->band.collect(*d->scratch, input.data(), c.channels, length,
                            { d->wet.data(), d->clean.data(), d->dry.data() });
        }
        for (int i = 0; i < 2 * length; ++i)
        {
            ASSERT_EQ(bitsOf(wide.wet[(std::size_t) i]), bitsOf(plain.wet[(std::size_t) i]))
                << "block " << b << " value " << i;
            ASSERT_EQ(bitsOf(wide.clean[(std::size_t) i]), bitsOf(plain.clean[(std::size_t) i]))
                << "block " << b << " value " << i;
        }
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(bitsOf(wide.band.envelope(ch)), bitsOf(plain.band.envelope(ch))) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BandRunLevels,
    ::testing::Combine(::testing::Values(LevelCase { "stereo", 2, 0, 0.0, 6.0, false },
                                         LevelCase { "stereo_shaped", 2, 0, 18.0, 6.0, false },
                                         LevelCase { "mid_side_shaped", 2, 1, 18.0, 6.0, false },
                                         LevelCase { "mid", 2, 2, 0.0, 6.0, false },
                                         LevelCase { "side", 2, 3, 0.0, 6.0, false },
                                         LevelCase { "mono", 1, 0, 0.0, 6.0, false },
                                         LevelCase { "lift_at_0_shaped", 2, 0, 18.0, 0.0, false },
                                         LevelCase { "lift_off_shaped", 2, 1, 18.0, 0.0, true }),
                       ::testing::Values(tx::simd::Level::avx2, tx::simd::Level::avx512)),
    [](const ::testing::TestParamInfo<std::tuple<LevelCase, tx::simd::Level>>& p) {
        return std::get<0>(p.param).name + (std::get<1>(p.param) == tx::simd::Level::avx2 ? "_avx2" : "_avx512");
    });

// Bands whose detectors run together give each band's bits alone, whatever
// their settings and paths: stereo modes, HEAT at 0 or up, LEVELs, holds,
// inputs, one band's LEVEL ramping (so that it runs sample by sample beside
// the others), LIFT at work and then off (a loud band's gain holding at 1
// while the quiet ones' glide back), in runs whose lengths are not whole
// stretches of the detectors' steps.
struct TogetherCase
{
    std::string name;
    int channels;
    std::array<int, 3> modes;
    std::array<double, 3> heats;
};

std::ostream& operator<<(std::ostream& os, const TogetherCase& c)
{
    return os << c.name;
}

class BandsTogether : public ::testing::TestWithParam<std::tuple<TogetherCase, tx::simd::Level>> {};

TEST_P(BandsTogether, GiveTheBitsOfEachBandAlone)
{
    const auto& [c, level] = GetParam();
    if (level > tx::simd::available())
        GTEST_SKIP() << "this processor lacks the instruction set";
    constexpr int kBands = 3;
    constexpr double kLowEdges[kBands] { 30.0, 180.0, 2500.0 };
    constexpr double kLoudness[kBands] { 0.02, 0.2, 0.9 };
    std::array<tx::BandSettings, kBands> settings;
    std::array<Driven, kBands> together, alone;
    for (int b = 0; b < kBands; ++b)
    {
        tx::BandSettings& s = settings[(std::size_t) b];
        s.modo = c.modes[(std::size_t) b];
        s.calor = c.heats[(std::size_t) b];
        s.fundir = 0.3 * b;
        s.nivel = -3.0 + 2.0 * b;
        for (Driven* d : { &together[(std::size_t) b], &alone[(std::size_t) b] })
        {
            d->band.prepare(kFs, 12000.0, level);
            d->band.setLowEdge(kLowEdges[b], kFs);
            d->band.reset(s, 1.0);
        }
    }

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::array<std::vector<double>, kBands> input;
    std::array<double, kBlock> gain {}, hardness {}, liftDb {};
    std::array<bool, kBlock> refresh {}, segmentStart {};
    gain.fill(1.1);
    constexpr int kLengths[] { kBlock, 61, 7, 8, 130, 3, kBlock, 200 };
    long counter = 3; // the engine's samples, for LIFT's segments
    for (int b = 0; b < kBlocks; ++b)
    {
        const int length = kLengths[b % 8];
        for (int k = 0; k < kBands; ++k)
        {
            std::vector<double>& x = input[(std::size_t) k];
            x.assign(2 * kBlock, 0.0);
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    x[(std::size_t) (2 * i + ch)] = kLoudness[k] * u(rng);
        }
        for (int i = 0; i < length; ++i)
        {
            refresh[(std::size_t) i] = b == 0 && i == 0;
            segmentStart[(std::size_t) i] = (counter + i) % tx::Lift::kSegment == 0;
        }
        counter += length;
        liftDb.fill(b < 12 ? 6.0 : 0.0);
        const tx::Band::RunControls controls { gain.data(), hardness.data(), refresh.data(), segmentStart.data(),
                                               liftDb.data(), b == 0, b >= 12 };
        if (b == 6)
            settings[1].nivel += 4.0;

        // As the engine runs them: the detectors that run ahead together,
        // the runs, and the harmonics' filters together.
        std::array<tx::Band::Path, kBands> paths {};
        std::array<tx::Band::Detecting, kBands> detecting {};
        int detectors = 0;
        for (int k = 0; k < kBands; ++k)
        {
            Driven& d = together[(std::size_t) k];
            d.band.setTargets(settings[(std::size_t) k], 960);
            paths[(std::size_t) k] = d.band.pathOf(1.0, controls, c.channels, length);
            if (tx::Band::detectsAhead(paths[(std::size_t) k]))
                detecting[(std::size_t) detectors++] = { &d.band, paths[(std::size_t) k], input[(std::size_t) k].data(),
                                                         d.scratch.get() };
        }
        tx::Band::detectors(detecting.data(), detectors, controls, c.channels, length);
        std::array<tx::Band*, kBands> filtering {};
        std::array<tx::Band::Scratch*, kBands> room {};
        int count = 0;
        for (int k = 0; k < kBands; ++k)
        {
            Driven& d = together[(std::size_t) k];
            if (d.band.run(paths[(std::size_t) k], settings[(std::size_t) k], 1.0, 1.0 / 480.0, controls,
                           input[(std::size_t) k].data(), c.channels, length, nullptr, *d.scratch))
            {
                filtering[(std::size_t) count] = &d.band;
                room[(std::size_t) count++] = d.scratch.get();
            }
        }
        if (count > 0)
            tx::Band::filterHarmonics(filtering.data(), room.data(), count, length);
        for (int i = 0; i < count; ++i)
            filtering[(std::size_t) i]->finishShaped(length, *room[(std::size_t) i]);

        for (int k = 0; k < kBands; ++k)
        {
            Driven& a = alone[(std::size_t) k];
            a.band.setTargets(settings[(std::size_t) k], 960);
            runAlone(a.band, *a.scratch, settings[(std::size_t) k], controls, input[(std::size_t) k].data(),
                     c.channels, length);
            for (Driven* d : { &together[(std::size_t) k], &a })
            {
                d->wet.fill(0.0);
                d->clean.fill(0.0);
                d->dry.fill(0.0);
                d->band.collect(*d->scratch, input[(std::size_t) k].data(), c.channels, length,
                                { d->wet.data(), d->clean.data(), d->dry.data() });
            }
            const Driven& t = together[(std::size_t) k];
            for (int i = 0; i < 2 * length; ++i)
            {
                ASSERT_EQ(bitsOf(t.wet[(std::size_t) i]), bitsOf(a.wet[(std::size_t) i]))
                    << "band " << k << " block " << b << " value " << i;
                ASSERT_EQ(bitsOf(t.clean[(std::size_t) i]), bitsOf(a.clean[(std::size_t) i]))
                    << "band " << k << " block " << b << " value " << i;
            }
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(bitsOf(t.band.envelope(ch)), bitsOf(a.band.envelope(ch))) << "band " << k << " block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BandsTogether,
    ::testing::Combine(::testing::Values(TogetherCase { "stereo_shaped", 2, { 0, 1, 0 }, { 18.0, 9.0, 12.0 } },
                                         TogetherCase { "stereo_mixed", 2, { 0, 3, 1 }, { 18.0, 0.0, 12.0 } },
                                         TogetherCase { "mono", 1, { 0, 2, 0 }, { 0.0, 0.0, 12.0 } }),
                       ::testing::Values(tx::simd::Level::baseline, tx::simd::Level::avx2, tx::simd::Level::avx512)),
    [](const ::testing::TestParamInfo<std::tuple<TogetherCase, tx::simd::Level>>& p) {
        const tx::simd::Level level = std::get<1>(p.param);
        return std::get<0>(p.param).name
             + (level == tx::simd::Level::baseline ? "_baseline" : level == tx::simd::Level::avx2 ? "_avx2" : "_avx512");
    });

} // namespace
