#include "Lift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr double kPi = 3.141592653589793;

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Drives one Lift the way the engine does: a running sample counter decides
// the update samples.
class LiftTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lift.prepare(kFs);
        lift.setLowEdge(180.0, kFs);
    }

    double step(double v, double liftDb)
    {
        const bool update = counter % tx::Lift::kSegment == 0;
        ++counter;
        return lift.process(v, update, liftDb);
    }

    // Runs n samples of |amplitude * sin| (or a constant when hz is 0).
    void run(int n, double amplitude, double hz, double liftDb)
    {
        for (int i = 0; i < n; ++i)
            step(std::abs(amplitude * (hz > 0.0 ? std::sin(2.0 * kPi * hz * i / kFs) : 1.0)), liftDb);
    }

    tx::Lift lift;
    long counter = 0;
};

struct LevelCase
{
    double levelDb;  // steady peak level of the band
    double liftDb;   // LIFT amount
    double expectDb; // from the lift rule: min(0.37 (-6 - level), LIFT) times the floor guard
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.levelDb << " dBFS, LIFT " << c.liftDb; }

class LiftLevel : public LiftTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LiftLevel, SettledGainFollowsTheLiftRule)
{
    const auto [levelDb, liftDb, expectDb] = GetParam();
    const double expected = dbToGain(expectDb);
    const double amplitude = dbToGain(levelDb);
    // A constant input, then a 1 kHz sine with the same peak: the detector
    // holds across the sine's troughs, so both read the peak level.
    for (const double hz : { 0.0, 1000.0 })
    {
        lift.reset();
        counter = 0;
        run(48000, amplitude, hz, liftDb);
        const double tol = hz > 0.0 ? expected * (dbToGain(0.01) - 1.0) : expected * 1e-9;
        for (int i = 0; i < 64; ++i)
        {
            const double g = step(std::abs(amplitude * (hz > 0.0 ? std::sin(2.0 * kPi * hz * (48000 + i) / kFs) : 1.0)), liftDb);
            ASSERT_NEAR(g, expected, tol) << "hz " << hz << " sample " << i;
            ASSERT_EQ(g, lift.currentGain());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LiftLevel,
                         ::testing::Values(LevelCase { -30.0, 12.0, 8.88 },  // 0.37 * 24
                                           LevelCase { -55.0, 12.0, 6.0 },   // 12 dB, half faded by the guard
                                           LevelCase { -3.0, 12.0, 0.0 },    // above -6 dBFS
                                           LevelCase { -20.0, 12.0, 5.18 },  // 0.37 * 14
                                           LevelCase { -45.0, 12.0, 12.0 },  // slope above the amount
                                           LevelCase { -30.0, 6.0, 6.0 },    // capped by the amount
                                           LevelCase { -70.0, 12.0, 0.0 })); // below the noise-floor guard

TEST_F(LiftTest, LiftZeroKeepsGainExactlyOne)
{
    for (const double level : { -3.0, -30.0, -55.0 })
    {
        lift.reset();
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(step(dbToGain(level), 0.0), 1.0) << level << " dBFS, sample " << i;
    }
}

TEST_F(LiftTest, TurningLiftOffGlidesBackToExactlyOneWithinASegment)
{
    run(48000, dbToGain(-30.0), 0.0, 12.0);
    ASSERT_GT(lift.currentGain(), 2.0);
    while (counter % tx::Lift::kSegment != 0)
        step(dbToGain(-30.0), 12.0);
    // The first segment with LIFT 0 still starts from the lifted gain...
    EXPECT_GT(step(dbToGain(-30.0), 0.0), 2.0);
    for (int i = 1; i < tx::Lift::kSegment; ++i)
        step(dbToGain(-30.0), 0.0);
    // ...and the next one sits on 1 exactly.
    for (int i = 0; i < 320; ++i)
        ASSERT_EQ(step(dbToGain(-30.0), 0.0), 1.0) << i;
}

TEST_F(LiftTest, SilenceKeepsEnvelopeAtFloorAndGainAtOne)
{
    EXPECT_EQ(lift.envelope(), 0.001);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(step(0.0, 12.0), 1.0) << i;
    EXPECT_EQ(lift.envelope(), 0.001);

    // After a loud passage the envelope decays back to the floor.
    run(24000, dbToGain(-10.0), 0.0, 12.0);
    run(3 * 48000, 0.0, 0.0, 12.0);
    EXPECT_NEAR(lift.envelope(), 0.001, 1e-12);
    EXPECT_NEAR(lift.currentGain(), 1.0, 1e-9);
}

TEST_F(LiftTest, ResetRestoresFloorEnvelopeAndUnitGain)
{
    run(48000, dbToGain(-30.0), 0.0, 12.0);
    lift.reset();
    EXPECT_EQ(lift.envelope(), 0.001);
    EXPECT_EQ(lift.currentGain(), 1.0);
    // No increment left over: a non-update sample keeps the gain.
    EXPECT_EQ(lift.process(0.0, false, 12.0), 1.0);
}

TEST_F(LiftTest, GainMovesInStraightSegments)
{
    run(48000, dbToGain(-20.0), 0.0, 12.0);
    while (counter % tx::Lift::kSegment != 0)
        step(dbToGain(-20.0), 12.0);
    // A drop to -40 dBFS: the detector releases over hundreds of ms and each
    // segment heads for a new target.
    std::vector<double> g;
    for (int i = 0; i < 2 * 48000; ++i)
        g.push_back(step(dbToGain(-40.0), 12.0));

    int moving = 0;
    for (std::size_t u = 0; u + tx::Lift::kSegment < g.size(); u += tx::Lift::kSegment)
    {
        const double slope = (g[u + tx::Lift::kSegment] - g[u]) / tx::Lift::kSegment;
        if (std::abs(slope) > 1e-9)
            ++moving;
        for (int j = 1; j < tx::Lift::kSegment; ++j)
            ASSERT_NEAR(g[u + (std::size_t) j], g[u] + j * slope, 1e-12) << "segment " << u << " sample " << j;
    }
    EXPECT_GT(moving, 10);
    EXPECT_NEAR(g.back(), dbToGain(12.0), 1e-3 * dbToGain(12.0)); // -40 dBFS gets the full amount
}

struct DetectorCase
{
    int mode;
    double ch0;
    double ch1;
    int numChannels;
    double expected;
};

void PrintTo(const DetectorCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", " << c.numChannels << " ch (" << c.ch0 << ", " << c.ch1 << ")";
}

class LiftDetector : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(LiftDetector, ListensToTheChannelsTheModeShapes)
{
    const auto [mode, ch0, ch1, numChannels, expected] = GetParam();
    EXPECT_EQ(tx::Lift::detectorInput(mode, ch0, ch1, numChannels), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, LiftDetector,
                         ::testing::Values(DetectorCase { 0, 0.3, -0.5, 2, 0.5 },  // L/R: louder channel
                                           DetectorCase { 1, -0.4, 0.2, 2, 0.4 },  // M+S: louder of M and S
                                           DetectorCase { 2, 0.0, 0.9, 2, 0.0 },   // MID ignores the side
                                           DetectorCase { 2, -0.1, 0.9, 2, 0.1 },
                                           DetectorCase { 3, 0.9, -0.2, 2, 0.2 },  // SIDE ignores the mid
                                           DetectorCase { 0, -0.3, 0.8, 1, 0.3 },  // mono: channel 0 only
                                           DetectorCase { 2, -0.3, 0.8, 1, 0.3 },
                                           DetectorCase { 3, 0.3, 0.8, 1, 0.0 })); // mono SIDE: nothing shaped

} // namespace
