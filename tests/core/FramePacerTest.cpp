// Ticks paced by a display's frames: an interval apart on average whatever
// the refresh rate, never more than a frame late, and no burst after a stall.
#include "FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double kInterval = 33.0;

// The times of the frames at which ticks fall, frames every periodMs from
// start for durationMs.
std::vector<double> ticksAt (FramePacer& pacer, double start, double periodMs, double durationMs)
{
    std::vector<double> ticks;
    for (double t = start; t < start + durationMs; t += periodMs)
        if (pacer.frame (t))
            ticks.push_back (t);
    return ticks;
}

struct RateCase
{
    double hz;
    double longestGap; // the longest wait between ticks this rate allows
};

class FramePacerRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (FramePacerRates, TicksKeepTheIntervalOnAverageAndComeAtTheFrameNearest)
{
    const auto [hz, longestGap] = GetParam();
    FramePacer pacer (kInterval);
    const double period = 1000.0 / hz;
    const auto ticks = ticksAt (pacer, 1000.0, period, 10000.0);
    ASSERT_GT (ticks.size(), 2u);
    EXPECT_EQ (ticks.front(), 1000.0); // the first frame ticks at once
    const double average = (ticks.back() - ticks.front()) / (double) (ticks.size() - 1);
    EXPECT_NEAR (average, std::max (kInterval, period), 0.5);
    for (std::size_t i = 1; i < ticks.size(); ++i)
    {
        const double gap = ticks[i] - ticks[i - 1];
        EXPECT_LE (gap, longestGap + 1e-9) << "tick " << i;
        // At most half a frame early after one at most half a frame late.
        EXPECT_GE (gap + 1e-9, period >= kInterval ? period : kInterval - period) << "tick " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Displays, FramePacerRates,
                          ::testing::Values (RateCase { 60.0, 1000.0 / 30.0 }, // every second frame
                                             RateCase { 100.0, 40.0 },         // 30 and 40 ms in turn
                                             RateCase { 144.0, 1000.0 / 144.0 * 5.0 },
                                             RateCase { 24.0, 1000.0 / 24.0 })); // slower than the tick: every frame

TEST (FramePacer, AStallStartsAfreshInsteadOfCatchingUp)
{
    FramePacer pacer (kInterval);
    ticksAt (pacer, 0.0, 10.0, 500.0);
    // Two seconds without a frame, then frames again: one tick, then the
    // usual pace, not the sixty ticks the stall "missed".
    const auto ticks = ticksAt (pacer, 2500.0, 10.0, 100.0);
    ASSERT_FALSE (ticks.empty());
    EXPECT_EQ (ticks.front(), 2500.0);
    EXPECT_LE (ticks.size(), 4u);
    pacer.reset();
    EXPECT_LT (pacer.lastFrameMs(), 0.0);
    EXPECT_TRUE (pacer.frame (5000.0));
}
} // namespace
