#include "Svf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace
{

struct MapCase
{
    double cutoff;
    tx::SvfOutput output;
    double rate = 96000.0;
};

// The multiplied-out step against the section's own tick() over noise with
// a DC offset (which the 10 Hz high-pass must remove): outputs and states
// agree to rounding, for the cutoffs the bands and SUB use (at the lowest
// and highest rates too) and the clamped top one, on both channels with
// their different inputs.
TEST(SvfMap, FollowsTheSectionsOwnStep)
{
    for (const MapCase c : { MapCase { 10.0, tx::SvfOutput::highPass }, MapCase { 2000.0, tx::SvfOutput::lowPass },
                             MapCase { 9000.0, tx::SvfOutput::lowPass }, MapCase { 20000.0, tx::SvfOutput::lowPass },
                             MapCase { 60000.0, tx::SvfOutput::lowPass }, MapCase { 1000.0, tx::SvfOutput::highPass },
                             MapCase { 15.0, tx::SvfOutput::highPass, 44100.0 },
                             MapCase { 25.0, tx::SvfOutput::highPass, 192000.0 },
                             MapCase { 80.0, tx::SvfOutput::lowPass, 48000.0 },
                             MapCase { 120.0, tx::SvfOutput::lowPass, 192000.0 } })
    {
        SCOPED_TRACE("cutoff " + std::to_string(c.cutoff) + " at " + std::to_string(c.rate));
        tx::SvfSection left, right;
        left.setCutoff(c.cutoff, c.rate);
        right.setCutoff(c.cutoff, c.rate);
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

// Single maps set into the lanes of a Quad give, lane by lane, the bits
// each gives alone (SUB runs its three sections in series that way).
TEST(SvfMap, LanesSetFromSingleMapsGiveTheirBits)
{
    const MapCase cases[] { { 25.0, tx::SvfOutput::highPass }, { 120.0, tx::SvfOutput::lowPass },
                            { 80.0, tx::SvfOutput::lowPass }, { 15.0, tx::SvfOutput::highPass } };
    std::array<tx::SvfMap<tx::Pair>, 4> alone;
    tx::SvfMap<tx::Quad> lanes;
    for (int k = 0; k < 4; ++k)
    {
        tx::SvfSection section;
        section.setCutoff(cases[k].cutoff, cases[k].rate);
        alone[(std::size_t) k].copyCoefficients(section, cases[k].output);
        alone[(std::size_t) k].s1 = tx::both(0.01 * k);
        lanes.setLane(k, alone[(std::size_t) k]);
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 12000; ++i)
    {
        tx::Quad x;
        for (int k = 0; k < 4; ++k)
            x[k] = noise(rng) + (i / 3000 == k ? 0.8 : 0.0);
        const tx::Quad y = lanes.step(x);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(y[k], alone[(std::size_t) k].step(tx::both(x[k]))[0]) << "lane " << k << " sample " << i;
    }
}

} // namespace
