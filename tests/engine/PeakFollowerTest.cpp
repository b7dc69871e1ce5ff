#include "PeakFollower.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{

class PeakFollowerHold : public ::testing::TestWithParam<int> {};

// Attack toward a step, then the input drops to 0: the envelope must stay put
// for exactly `hold` samples and then decay with the release coefficient.
TEST_P(PeakFollowerHold, AttacksHoldsThenReleases)
{
    const int hold = GetParam();
    constexpr double fs = 48000.0;
    tx::PeakFollower f;
    f.setTimes(0.001, 0.1, fs);
    f.setHold(hold);
    EXPECT_DOUBLE_EQ(f.attack, std::exp(-1.0 / 48.0));
    EXPECT_DOUBLE_EQ(f.release, std::exp(-1.0 / 4800.0));

    constexpr int rise = 100;
    for (int i = 1; i <= rise; ++i)
        ASSERT_NEAR(f.process(1.0), 1.0 - std::pow(f.attack, i), 1e-12) << "sample " << i;

    const double peak = f.envelope;
    for (int i = 0; i < hold; ++i)
        ASSERT_EQ(f.process(0.0), peak) << "held sample " << i;
    for (int k = 1; k <= 50; ++k)
        ASSERT_NEAR(f.process(0.0), peak * std::pow(f.release, k), 1e-12) << "released sample " << k;

    f.clear();
    EXPECT_EQ(f.envelope, 0.0);
    EXPECT_EQ(f.counter, 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, PeakFollowerHold, ::testing::Values(0, 1, 40, 1440));

TEST(PeakFollower, InputEqualToEnvelopeCountsDownTheHold)
{
    tx::PeakFollower f;
    f.setTimes(0.001, 0.1, 48000.0);
    f.setHold(3);
    f.envelope = 0.5;
    f.process(0.6); // rises, re-arms the hold
    const double e = f.envelope;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.process(e), e); // not above the envelope: hold runs down
    EXPECT_EQ(f.counter, 0);
    EXPECT_LT(f.process(0.0), e);
}

// Four followers stepped together in the lanes of a Quad give, lane by lane,
// the bits each gives alone: different times and holds (0 among them),
// input that rises, holds, equals the envelope and falls silent.
TEST(PeakFollowerLanes, EachLaneIsItsFollowerBitForBit)
{
    const std::array<double, 4> attacks { 0.0001, 0.0005, 0.001, 0.01 };
    const std::array<double, 4> releases { 0.05, 0.2, 0.01, 0.5 };
    const std::array<int, 4> holds { 0, 1, 40, 300 };
    std::array<tx::PeakFollower, 4> alone;
    tx::PeakFollowerLanes lanes;
    for (int k = 0; k < 4; ++k)
    {
        alone[(std::size_t) k].setTimes(attacks[(std::size_t) k], releases[(std::size_t) k], 48000.0);
        alone[(std::size_t) k].setHold(holds[(std::size_t) k]);
        lanes.load(k, alone[(std::size_t) k]);
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    for (int i = 0; i < 4000; ++i)
    {
        // Bursts of noise, steady stretches and silence.
        const int phase = (i / 500) % 4;
        tx::Quad v {};
        for (int k = 0; k < 4; ++k)
        {
            const double x = phase == 0 ? level(rng) : phase == 1 ? 0.3 : phase == 2 ? alone[(std::size_t) k].envelope : 0.0;
            v[k] = x;
            alone[(std::size_t) k].process(x);
        }
        const tx::Quad e = lanes.process(v);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(e[k], alone[(std::size_t) k].envelope) << "lane " << k << " sample " << i;
    }
    for (int k = 0; k < 4; ++k)
    {
        tx::PeakFollower stored = alone[(std::size_t) k];
        stored.counter = -1;
        lanes.store(k, stored);
        EXPECT_EQ(stored.counter, alone[(std::size_t) k].counter) << "lane " << k;
        EXPECT_EQ(stored.envelope, alone[(std::size_t) k].envelope) << "lane " << k;
    }
}

} // namespace
