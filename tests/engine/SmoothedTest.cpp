/*
 * Tests tx::Smoothed, a value that ramps linearly to a target over a given number of advance()
 * calls, and tx::slew, which moves a value toward a target by at most a fixed step. jump() sets
 * the value with no ramp, and setTarget() starts a ramp from the current value. advance() returns
 * true for each sample it moves the value and false once the target is reached.
 */
#include "Smoothed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{

struct RampCase
{
    double start;
    double target;
    int n;
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.start << " to " << c.target << " in " << c.n; }

class SmoothedRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(SmoothedRamp, ReachesTargetExactlyAfterNLinearSteps)
{
    const auto [start, target, n] = GetParam();
    tx::Smoothed v;
    v.jump(start);
    v.setTarget(target, n);
    // The ideal per-sample step. For 0.1 to 0.7 in 3 it is 0.2, and repeated additions need not
    // land on 0.7 exactly, so only the last sample is checked for equality.
    const double step = (target - start) / n;
    for (int i = 1; i <= n; ++i)
    {
        ASSERT_TRUE(v.isRamping());
        ASSERT_TRUE(v.advance()) << "sample " << i;
        if (i < n)
        {
            // The tolerance grows with the span. For 24 to 0 it is 1e-12 * 25 = 2.5e-11.
            ASSERT_NEAR(v.current, start + i * step, 1e-12 * (1.0 + std::abs(target - start))) << "sample " << i;
        }
    }
    EXPECT_EQ(v.current, target);
    EXPECT_FALSE(v.isRamping());
    EXPECT_FALSE(v.advance());
    EXPECT_EQ(v.current, target);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothedRamp,
                         ::testing::Values(RampCase { 0.0, 1.0, 960 },     // 20 ms at 48 kHz
                                           RampCase { 24.0, 0.0, 3840 },   // falling, 20 ms at 192 kHz
                                           RampCase { 0.1, 0.7, 3 },       // steps that do not add up exactly
                                           RampCase { -1.0, 1.0, 1 },      // one-sample ramp
                                           RampCase { 3.98, 0.0631, 882 })); // 44.1 kHz

TEST(Smoothed, SameTargetDoesNotRestartARunningRamp)
{
    tx::Smoothed v;
    v.jump(0.0);
    v.setTarget(1.0, 10);
    for (int i = 0; i < 4; ++i)
        v.advance();
    // Sending the same target mid-ramp keeps the 6 remaining steps instead of starting 10 new
    // ones.
    v.setTarget(1.0, 10); // re-sent by the next block
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(v.advance());
    EXPECT_EQ(v.current, 1.0);
    EXPECT_FALSE(v.isRamping());
}

TEST(Smoothed, UnchangedTargetAfterJumpGivesNoRamp)
{
    tx::Smoothed v;
    v.jump(0.25);
    v.setTarget(0.25, 100);
    EXPECT_FALSE(v.isRamping());
    EXPECT_FALSE(v.advance());
    EXPECT_EQ(v.current, 0.25);
}

TEST(Smoothed, NewTargetMidRampRampsFromCurrentValue)
{
    tx::Smoothed v;
    v.jump(0.0);
    v.setTarget(1.0, 4);
    v.advance();
    v.advance(); // 0.5
    v.setTarget(0.0, 5);
    // Two of four 0.25 steps leave 0.5, so a 5-step ramp to 0 needs a step of -0.1.
    EXPECT_DOUBLE_EQ(v.step, -0.1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(v.advance());
    EXPECT_EQ(v.current, 0.0);
    EXPECT_FALSE(v.advance());
}

struct SlewCase
{
    double from;
    double to;
    double s;
};

void PrintTo(const SlewCase& c, std::ostream* os) { *os << c.from << " to " << c.to << " by " << c.s; }

class Slew : public ::testing::TestWithParam<SlewCase> {};

TEST_P(Slew, MovesByStepAndLandsOnTargetWithoutOvershoot)
{
    const auto [from, to, s] = GetParam();
    double v = from;
    const double dir = to > from ? 1.0 : -1.0;
    // The three extra calls after arrival check that slew stays put. For 0 to 0.05 by 0.03 this
    // gives ceil(1.67) + 3 = 5 calls.
    const int steps = (int) std::ceil(std::abs(to - from) / s) + 3;
    for (int i = 0; i < steps; ++i)
    {
        const double before = v;
        tx::slew(v, to, s);
        // A positive product would mean the value passed the target in the direction of travel.
        ASSERT_LE(dir * (v - to), 0.0) << "overshoot at step " << i;
        const double moved = dir * (v - before);
        ASSERT_GE(moved, 0.0);
        // Each move is the full step, or only the remaining distance when that is shorter, as in
        // 1.0 to 0.98 by 0.5.
        ASSERT_NEAR(moved, std::min(s, dir * (to - before)), 1e-15);
    }
    EXPECT_EQ(v, to);
}

INSTANTIATE_TEST_SUITE_P(Cases, Slew,
                         ::testing::Values(SlewCase { 0.0, 1.0, 1.0 / 480.0 },
                                           SlewCase { 1.0, 0.0, 1.0 / 480.0 },
                                           SlewCase { 0.3, 0.3, 0.01 },     // already there
                                           SlewCase { 0.0, 0.05, 0.03 },    // last step is partial
                                           SlewCase { 1.0, 0.98, 0.5 }));   // step larger than the distance

} // namespace
