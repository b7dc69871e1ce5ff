#include "PeakFollower.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
