#include "Svf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace
{

struct MapCase
{
    double cutoff;
    tx::SvfOutput output;
};

// The multiplied-out step against the section's own tick() over noise with
// a DC offset (which the 10 Hz high-pass must remove): outputs and states
// agree to rounding, for the cutoffs the bands use and the clamped top one,
// on both channels with their different inputs.
TEST(SvfMap, FollowsTheSectionsOwnStep)
{
    constexpr double kRate = 96000.0;
    for (const MapCase c : { MapCase { 10.0, tx::SvfOutput::highPass }, MapCase { 2000.0, tx::SvfOutput::lowPass },
                             MapCase { 9000.0, tx::SvfOutput::lowPass }, MapCase { 20000.0, tx::SvfOutput::lowPass },
                             MapCase { 60000.0, tx::SvfOutput::lowPass }, MapCase { 1000.0, tx::SvfOutput::highPass } })
    {
        SCOPED_TRACE("cutoff " + std::to_string(c.cutoff));
        tx::SvfSection left, right;
        left.setCutoff(c.cutoff, kRate);
        right.setCutoff(c.cutoff, kRate);
        tx::SvfMap<tx::Pair> map;
        map.copyCoefficients(left, c.output);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        double largest = 0.0;
        for (int i = 0; i < 50000; ++i)
        {
            const tx::Pair x { 0.5 + noise(rng), -0.25 + 0.1 * noise(rng) };
            const double expectedLeft = c.output == tx::SvfOutput::lowPass ? left.lowPass(x[0]) : left.highPass(x[0]);
            const double expectedRight
                = c.output == tx::SvfOutput::lowPass ? right.lowPass(x[1]) : right.highPass(x[1]);
            const tx::Pair y = map.step(x);
            ASSERT_NEAR(y[0], expectedLeft, 1e-12) << "sample " << i;
            ASSERT_NEAR(y[1], expectedRight, 1e-12) << "sample " << i;
            ASSERT_NEAR(map.s1[0], left.s1, 1e-12) << "sample " << i;
            ASSERT_NEAR(map.s2[0], left.s2, 1e-12) << "sample " << i;
            ASSERT_NEAR(map.s1[1], right.s1, 1e-12) << "sample " << i;
            ASSERT_NEAR(map.s2[1], right.s2, 1e-12) << "sample " << i;
            largest = std::max(largest, std::abs(y[0]));
        }
        EXPECT_GT(largest, 0.1); // the outputs carry signal, not just agreeing zeros
    }
}

// A masked step moves only the live lanes' states; a default map is silent.
TEST(SvfMap, MaskedStepKeepsTheOtherLanes)
{
    tx::SvfSection section;
    section.setCutoff(500.0, 48000.0);
    tx::SvfMap<tx::Pair> map;
    map.copyCoefficients(section, tx::SvfOutput::lowPass);
    map.s1 = tx::Pair { 0.3, -0.2 };
    map.s2 = tx::Pair { 0.1, 0.4 };
    tx::SvfMap<tx::Pair> whole = map;
    whole.step(tx::Pair { 1.0, 1.0 });
    map.step(tx::Pair { 1.0, 1.0 }, tx::LaneMask<tx::Pair> { -1, 0 });
    EXPECT_EQ(map.s1[0], whole.s1[0]);
    EXPECT_EQ(map.s2[0], whole.s2[0]);
    EXPECT_NE(map.s1[0], 0.3);
    EXPECT_EQ(map.s1[1], -0.2);
    EXPECT_EQ(map.s2[1], 0.4);

    tx::SvfMap<tx::Pair> idle;
    for (int i = 0; i < 10; ++i)
    {
        const tx::Pair y = idle.step(tx::Pair { 1.0, -1.0 });
        EXPECT_EQ(y[0], 0.0);
        EXPECT_EQ(y[1], 0.0);
    }
    EXPECT_TRUE(idle.isClear());
}

} // namespace
