// The engine at rest on silence: skip() stands for process() of a silent
// block, so a host that skips a resting engine hears exactly what it would
// have heard.
#include "Engine.h"
#include "HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

struct RestCase
{
    const char* name;
    int channels;
    double subAmount;
    int mode;   // every band's stereo mode
    double heat;
    double melt;
};

tx::Settings settingsOf(const RestCase& c)
{
    tx::Settings s;
    for (auto& b : s.band)
    {
        b.calor = c.heat;
        b.fundir = c.melt;
        b.par = 0.3;
        b.modo = c.mode;
    }
    s.band[0].sub = c.subAmount;
    s.levantar = 6.0;
    s.clip = true;
    return s;
}

// Processes one block of loud noise (or silence) in both channels.
std::vector<double> block(tx::Engine& e, int channels, double amplitude, unsigned seed)
{
    std::vector<double> x((std::size_t) (2 * kBlock), 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    for (double& v : x)
        v = amplitude > 0.0 ? u(rng) : 0.0;
    double* ch[] { x.data(), x.data() + kBlock };
    e.process(ch, channels, kBlock);
    return x;
}

// Silent blocks until the engine rests; how many it took, or -1.
int blocksToRest(tx::Engine& e, int channels, int most)
{
    for (int k = 1; k <= most; ++k)
    {
        block(e, channels, 0.0, 0);
        if (e.atRest(channels))
            return k;
    }
    return -1;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class EngineRest : public ::testing::TestWithParam<RestCase>
{
};

} // namespace

// After loud input and enough silence the engine rests. A silent block then
// gives exact silence and leaves it at rest, and an engine that skipped
// silent blocks instead answers the next music bit for bit like one that
// processed them.
TEST_P(EngineRest, SkippingSilenceIsProcessingIt)
{
    const RestCase& c = GetParam();
    auto processed = std::make_unique<tx::Engine>();
    processed->settings = settingsOf(c);
    processed->prepare(kFs);
    for (unsigned k = 0; k < 20; ++k)
        block(*processed, c.channels, 0.5, k);
    EXPECT_FALSE(processed->atRest(c.channels));
    ASSERT_GT(blocksToRest(*processed, c.channels, 2000), 0) << "no rest within 21 s of silence";

    auto skipped = std::make_unique<tx::Engine>(*processed);
    for (int k = 0; k < 7; ++k)
    {
        const std::vector<double> out = block(*processed, c.channels, 0.0, 0);
        for (double v : out)
            ASSERT_EQ(v, 0.0);
        ASSERT_TRUE(processed->atRest(c.channels));
        skipped->skip(kBlock);
    }
    // Blocks of 512 leave the crossover's 32-sample updates where they were;
    // an odd count moves them.
    block(*processed, c.channels, 0.0, 0);
    skipped->skip(kBlock);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_TRUE(sameBits(block(*processed, c.channels, 0.5, 100 + k), block(*skipped, c.channels, 0.5, 100 + k)))
            << "music block " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineRest,
                         ::testing::Values(RestCase { "StereoHot", 2, 0.5, 0, 18.0, 0.5 },
                                           RestCase { "MonoHot", 1, 0.5, 0, 18.0, 0.5 },
                                           RestCase { "MidSideNoSub", 2, 0.0, 1, 12.0, 1.0 },
                                           RestCase { "Unshaped", 2, 0.0, 0, 0.0, 0.0 }),
                         [](const auto& param) { return std::string(param.param.name); });

// A skip by a count that is not a multiple of the crossover's update
// interval keeps the updates' phase as processing would.
TEST(EngineRestPhase, OddSkipKeepsTheUpdatePhase)
{
    const RestCase c { "StereoHot", 2, 0.5, 0, 18.0, 0.5 };
    auto processed = std::make_unique<tx::Engine>();
    processed->settings = settingsOf(c);
    processed->prepare(kFs);
    for (unsigned k = 0; k < 10; ++k)
        block(*processed, 2, 0.5, k);
    ASSERT_GT(blocksToRest(*processed, 2, 2000), 0);
    auto skipped = std::make_unique<tx::Engine>(*processed);
    std::vector<double> silence((std::size_t) 2 * 37, 0.0);
    double* ch[] { silence.data(), silence.data() + 37 };
    processed->process(ch, 2, 37);
    skipped->skip(37);
    // Moving the edges now schedules the crossover's updates from the phase.
    processed->settings.xlow = skipped->settings.xlow = 400.0;
    EXPECT_TRUE(sameBits(block(*processed, 2, 0.5, 7), block(*skipped, 2, 0.5, 7)));
}

// Anything that would still move under silence keeps the engine awake: a
// new ramp target, a pending type switch, a SOLO fade.
TEST(EngineRestPhase, MovingControlsAreNotRest)
{
    const RestCase c { "StereoHot", 2, 0.5, 0, 18.0, 0.5 };
    tx::Engine resting;
    resting.settings = settingsOf(c);
    resting.prepare(kFs);
    ASSERT_GT(blocksToRest(resting, 2, 2000), 0);

    const auto change = [&](auto edit) {
        tx::Engine e = resting;
        edit(e.settings);
        std::vector<double> silence((std::size_t) 2 * 64, 0.0);
        double* ch[] { silence.data(), silence.data() + 64 };
        e.process(ch, 2, 64); // takes the new targets
        return e.atRest(2);
    };
    EXPECT_FALSE(change([](tx::Settings& s) { s.band[1].calor = 6.0; }));
    EXPECT_FALSE(change([](tx::Settings& s) { s.band[2].tipo = 4; }));
    EXPECT_FALSE(change([](tx::Settings& s) { s.band[0].solo = true; }));
    EXPECT_FALSE(change([](tx::Settings& s) { s.levantar = 2.0; }));
    EXPECT_FALSE(change([](tx::Settings& s) { s.xhigh = 5000.0; }));
    EXPECT_TRUE(change([](tx::Settings&) {}));
}

// The linear-phase split holds frames of past input that the rest check does
// not look at, so with it the engine never takes itself for resting; the
// minimum-phase engine with the same controls rests at once on silence.
TEST(EngineRestPhase, LinearPhaseSplitNeverRests)
{
    const RestCase c { "StereoHot", 2, 0.5, 0, 18.0, 0.5 };
    for (const int fase : { 0, 1 })
    {
        auto e = std::make_unique<tx::Engine>();
        e->settings = settingsOf(c);
        e->settings.fase = fase;
        e->prepare(kFs);
        const int blocks = blocksToRest(*e, 2, 200);
        if (fase == 0)
        {
            EXPECT_GT(blocks, 0);
        }
        else
        {
            EXPECT_EQ(blocks, -1);
        }
    }
}

// The processor sleeps only while the record stays the same; a change of
// phase alone must count as a change.
TEST(EngineRestPhase, SettingsDifferInThePhaseAlone)
{
    tx::Settings minimum, linear;
    linear.fase = 1;
    EXPECT_FALSE(minimum == linear);
    EXPECT_TRUE(minimum == tx::Settings {});
}
