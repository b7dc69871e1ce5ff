#include "SubOctave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr double kPi = 3.141592653589793;

double sine(double amplitude, double hz, int i) { return amplitude * std::sin(2.0 * kPi * hz * i / kFs); }

// Magnitudes of the generator's Butterworth sections (bilinear, prewarped).
double warped(double f) { return std::tan(kPi * f / kFs); }
double lowPassGain(double f, double fc) { const double r = warped(f) / warped(fc); return 1.0 / std::sqrt(1.0 + r * r * r * r); }
double highPassGain(double f, double fc) { const double r = warped(f) / warped(fc); return r * r / std::sqrt(1.0 + r * r * r * r); }

// Amplitude of the component at hz over a whole number of its periods.
double amplitudeAt(const std::vector<double>& x, double hz)
{
    std::complex<double> acc;
    for (std::size_t i = 0; i < x.size(); ++i)
        acc += x[i] * std::polar(1.0, -2.0 * kPi * hz * (double) i / kFs);
    return 2.0 * std::abs(acc) / (double) x.size();
}

std::vector<double> render(tx::SubOctave& sub, int n, double amplitude, double hz, double amount, int offset = 0)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(sub.process(sine(amplitude, hz, offset + i), amount));
    return out;
}

class SubOctaveTest : public ::testing::Test
{
protected:
    void SetUp() override { sub.prepare(kFs); }
    tx::SubOctave sub;
};

TEST_F(SubOctaveTest, SteadySineGivesSteadyToneAnOctaveBelow)
{
    constexpr double a = 0.5;
    render(sub, 48000, a, 100.0, 1.0);
    const auto out = render(sub, 48000, a, 100.0, 1.0, 48000);

    // Dominant frequency: the strongest 5 Hz bin between 5 and 500 Hz.
    double bestHz = 0.0, best = 0.0;
    for (double hz = 5.0; hz <= 500.0; hz += 5.0)
        if (const double m = amplitudeAt(out, hz); m > best)
        {
            best = m;
            bestHz = hz;
        }
    EXPECT_EQ(bestHz, 50.0);
    EXPECT_LT(amplitudeAt(out, 100.0), 0.02 * best);
    EXPECT_LT(amplitudeAt(out, 150.0), 0.1 * best);

    // The square takes the amplitude of the isolated 100 Hz sine and passes
    // the smoothing filters at 50 Hz.
    const double isolated = a * highPassGain(100.0, 25.0) * std::pow(lowPassGain(100.0, 120.0), 2);
    const double expected = isolated * std::pow(lowPassGain(50.0, 80.0), 2) * highPassGain(50.0, 15.0);
    EXPECT_NEAR(amplitudeAt(out, 50.0), expected, 0.01 * expected);

    // Steady: every 50 Hz period reaches the same peak.
    double lo = 1e9, hi = 0.0;
    for (std::size_t p = 0; p + 960 <= out.size(); p += 960)
    {
        double peak = 0.0;
        for (std::size_t i = p; i < p + 960; ++i)
            peak = std::max(peak, std::abs(out[i]));
        lo = std::min(lo, peak);
        hi = std::max(hi, peak);
    }
    EXPECT_LT(hi - lo, 0.005 * hi);
}

TEST_F(SubOctaveTest, OutputScalesWithAmount)
{
    tx::SubOctave full;
    full.prepare(kFs);
    for (int i = 0; i < 24000; ++i)
    {
        const double x = sine(0.5, 70.0, i);
        ASSERT_EQ(sub.process(x, 0.25), 0.25 * full.process(x, 1.0)) << i;
    }
}

struct GateCase
{
    double amplitude;
    bool sounds;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << "amplitude " << c.amplitude; }

class SubOctaveGate : public SubOctaveTest, public ::testing::WithParamInterface<GateCase> {};

// A 100 Hz sine leaves the isolating filters at about 0.67 of its amplitude,
// so 0.002 stays under the gate (E1 <= 0.002) and 0.005 clears it.
TEST_P(SubOctaveGate, QuietInputMakesNoSub)
{
    const auto [amplitude, sounds] = GetParam();
    const auto out = render(sub, 48000, amplitude, 100.0, 1.0);
    double peak = 0.0;
    for (const double y : out)
        peak = std::max(peak, std::abs(y));
    if (sounds)
        EXPECT_GT(peak, 0.5 * amplitude);
    else
        EXPECT_EQ(peak, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Levels, SubOctaveGate,
                         ::testing::Values(GateCase { 0.0, false }, GateCase { 0.002, false }, GateCase { 0.005, true },
                                           GateCase { 0.5, true }));

class SubOctaveRestart : public SubOctaveTest, public ::testing::WithParamInterface<int> {};

// Stopping at two points half a 50 Hz period apart catches the flip-flop in
// both signs; after SUB 0 the generator must match a fresh one exactly.
TEST_P(SubOctaveRestart, AmountZeroSilencesAndRestartsClean)
{
    const int stopAt = GetParam();
    render(sub, stopAt, 0.5, 100.0, 1.0);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(sub.process(sine(0.5, 100.0, stopAt + i), 0.0), 0.0) << i;
    // A negative amount counts as off too.
    ASSERT_EQ(sub.process(0.5, -0.1), 0.0);

    tx::SubOctave fresh;
    fresh.prepare(kFs);
    const int restart = stopAt + 4801;
    for (int i = 0; i < 9600; ++i)
    {
        const double x = sine(0.5, 100.0, restart + i);
        ASSERT_EQ(sub.process(x, 1.0), fresh.process(x, 1.0)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(StopPoints, SubOctaveRestart, ::testing::Values(24000, 24480));

TEST_F(SubOctaveTest, ResetMatchesAFreshGenerator)
{
    render(sub, 24480, 0.5, 100.0, 1.0);
    sub.reset();
    tx::SubOctave fresh;
    fresh.prepare(kFs);
    for (int i = 0; i < 9600; ++i)
    {
        const double x = sine(0.3, 60.0, i);
        ASSERT_EQ(sub.process(x, 1.0), fresh.process(x, 1.0)) << i;
    }
}

TEST_F(SubOctaveTest, TailFlushesToExactSilence)
{
    render(sub, 24000, 0.5, 100.0, 1.0);
    for (int i = 0; i < 2 * 48000; ++i)
        sub.process(0.0, 1.0);
    sub.flushDenormals();
    EXPECT_EQ(sub.process(0.0, 1.0), 0.0);
}

TEST_F(SubOctaveTest, ExtremeInputStaysFinite)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1e6, 1e6);
    const std::vector<std::function<double(int)>> signals {
        [](int) { return 1e6; },
        [](int i) { return i % 2 ? 1e6 : -1e6; },
        [&](int) { return noise(rng); },
        [](int i) { return (i / 240) % 2 ? 1e3 : -1e3; },
        [](int i) { return std::numeric_limits<double>::denorm_min() * (i % 3 - 1); },
    };
    for (std::size_t s = 0; s < signals.size(); ++s)
    {
        sub.reset();
        for (int i = 0; i < 48000; ++i)
            ASSERT_TRUE(std::isfinite(sub.process(signals[s](i), 1.0))) << "signal " << s << " sample " << i;
    }
}

} // namespace

// Runs of samples give the bits of the same samples one at a time, SUB up
// all run long or turned down within a run (the generator then restarts),
// and leave the generator where the single steps do; at every instruction
// set, and for runs shorter and longer than the run's pipeline is deep.
class SubOctaveRuns : public ::testing::TestWithParam<tx::simd::Level> {};

std::string levelName(const ::testing::TestParamInfo<tx::simd::Level>& level)
{
    const char* names[] { "baseline", "avx2", "avx512" };
    return names[(int) level.param];
}

TEST_P(SubOctaveRuns, GiveTheBitsOfSingleSamples)
{
    if (GetParam() > tx::simd::available())
        GTEST_SKIP() << "this processor lacks the instruction set";
    // Lengths cycle through the runs; they add up to 64 every 9 runs.
    constexpr int kLengths[] { 1, 2, 5, 6, 7, 3, 13, 24, 3 };
    constexpr int kRun = 64;
    constexpr int kRuns = 40;
    std::vector<double> x(kRun * kRuns), amount(kRun * kRuns);
    for (int i = 0; i < kRun * kRuns; ++i)
    {
        x[(std::size_t) i] = sine(0.6, 70.0, i) + sine(0.2, 190.0, i);
        // SUB held, then ramping up, then down to 0 inside run 25 and back.
        amount[(std::size_t) i] = i < 10 * kRun ? 0.7 : i < 25 * kRun + 13 ? 0.3 + 1e-4 * (i % kRun)
                                : i < 25 * kRun + 40 ? 0.0 : 0.5;
    }
    tx::SubOctave runs, single;
    runs.prepare(kFs, GetParam());
    single.prepare(kFs);
    std::vector<double> out(kRun);
    double loudest = 0.0;
    // Whole runs of 64 first, then the same material in the short lengths.
    for (const bool varied : { false, true })
    {
        runs.reset();
        single.reset();
        for (int at = 0, r = 0; at < kRun * kRuns; ++r)
        {
            const int length = std::min(varied ? kLengths[r % 9] : kRun, kRun * kRuns - at);
            runs.process(x.data() + at, amount.data() + at, length, out.data());
            for (int i = 0; i < length; ++i)
            {
                loudest = std::max(loudest, std::abs(out[(std::size_t) i]));
                const auto k = (std::size_t) (at + i);
                ASSERT_EQ(out[(std::size_t) i], single.process(x[k], amount[k])) << "sample " << k;
            }
            at += length;
            ASSERT_EQ(runs.atRest(amount[(std::size_t) (at - 1)]), single.atRest(amount[(std::size_t) (at - 1)]));
        }
    }
    EXPECT_GT(loudest, 0.05); // the sub tone sounds
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, SubOctaveRuns,
                         ::testing::Values(tx::simd::Level::baseline, tx::simd::Level::avx2, tx::simd::Level::avx512),
                         levelName);
