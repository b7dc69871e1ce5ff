/*
 * Tests tx::LinearCrossover on frame length and latency per sample rate, on its four outputs
 * adding up to the delayed input, on a reset or new prepare leaving no trace of earlier input, and
 * on band magnitudes against the minimum-phase tx::Crossover. Each test calls prepare, then update
 * with an edge arrangement, then processBlock through splitSignal. splitSignal feeds blocks of at
 * most 512 samples and collects channel 0's low, mid, high and unprocessed outputs into
 * whole-signal vectors.
 */
#include "AllocationGuard.h"
#include "Crossover.h"
#include "Edges.h"
#include "LinearCrossover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;

using edgecases::Edges;
using edgecases::withEdges;

// In kJoined the second value repeats the first and the fourth the third, while the other
// arrangements leave gaps between those pairs.
const Edges kJoined { "edges joined", 180, 180, 3200, 3200, 20000 };
const Edges kOpen { "gaps open", 150, 300, 2000, 5000, 12000 };
const Edges kNarrow { "gaps narrow", 1000, 1100, 4000, 4400, 18000 };
const Edges kLowest { "lowest edges", 40, 40, 80, 1000, 1260 };

// Runs a whole signal through a linear crossover in blocks of 512 and
// returns channel 0's four outputs.
std::array<std::vector<double>, 4> splitSignal(tx::LinearCrossover& x, const std::vector<double>& in)
{
    std::array<std::vector<double>, 4> out;
    for (auto& o : out)
        o.resize(in.size());
    // One pair of Splits per sample in a block, one per channel; only index 0 is read back.
    std::vector<std::array<tx::Crossover::Split, 2>> s(512);
    for (std::size_t start = 0; start < in.size(); start += 512)
    {
        // The last block may be short: 20000 samples leave 20000 - 39 * 512 = 32 for it.
        const int n = (int) std::min<std::size_t>(512, in.size() - start);
        // Only channel 0's input is given, so only channel 0's results are copied out below.
        x.processBlock(in.data() + start, nullptr, n, s.data());
        for (int i = 0; i < n; ++i)
        {
            const auto& c = s[(std::size_t) i][0];
            const std::size_t k = start + (std::size_t) i;
            out[0][k] = c.low;
            out[1][k] = c.mid;
            out[2][k] = c.high;
            out[3][k] = c.unprocessed;
        }
    }
    return out;
}

TEST(LinearCrossoverFrames, LengthAndLatencyFollowTheRate)
{
    struct Case
    {
        double fs;
        int frame;
    };
    // Frames double as the rate band doubles: 8192 up to 48 kHz, 16384 up to 96 kHz, 32768 up to
    // 192 kHz.
    for (const Case c : { Case { 44100, 8192 }, Case { 48000, 8192 }, Case { 88200, 16384 }, Case { 96000, 16384 },
                          Case { 176400, 32768 }, Case { 192000, 32768 }, Case { 384000, 65536 } })
    {
        EXPECT_EQ(tx::LinearCrossover::frameLength(c.fs), c.frame) << c.fs;
        // Latency is five eighths of the frame, e.g. 8192 / 8 * 5 = 5120 samples at 48 kHz.
        EXPECT_EQ(tx::LinearCrossover::latencyAt(c.fs), c.frame / 8 * 5) << c.fs;
        // The kernels reach at least 62.5 ms either side.
        EXPECT_GE(c.frame / 8 * 3 / c.fs, 0.0625) << c.fs;
    }
    // An absurd rate does not ask for an absurd frame.
    EXPECT_EQ(tx::LinearCrossover::frameLength(4e9), 1 << 18);
}

// Noise through the split: the four outputs add up to the input, delayed.
class LinearCrossoverSum : public ::testing::TestWithParam<double>
{
};

TEST_P(LinearCrossoverSum, OutputsAddUpToTheDelayedInput)
{
    const double fs = GetParam();
    tx::LinearCrossover x;
    x.prepare(fs);
    x.update(withEdges(kOpen));
    const int latency = x.latency();
    EXPECT_EQ(latency, tx::LinearCrossover::latencyAt(fs));

    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Three latencies of noise, e.g. 15360 samples at 48 kHz, so a stretch of valid sum follows
    // the delayed start.
    std::vector<double> in((std::size_t) (3 * latency));
    for (double& v : in)
        v = u(rng);
    const auto out = splitSignal(x, in);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        // Before the latency has passed, the outputs must add up to silence.
        const double expected = i >= (std::size_t) latency ? in[i - (std::size_t) latency] : 0.0;
        worst = std::max(worst, std::abs(out[0][i] + out[1][i] + out[2][i] + out[3][i] - expected));
    }
    EXPECT_LT(worst, 1e-12);
    // The bands are not silent: the sum is not the unprocessed output alone.
    double band = 0.0;
    // Only samples after the latency count, where the delayed noise has reached the outputs.
    for (std::size_t i = (std::size_t) latency; i < in.size(); ++i)
        band = std::max(band, std::abs(out[1][i]));
    EXPECT_GT(band, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, LinearCrossoverSum, ::testing::Values(44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0));

// After a reset or a new prepare, a crossover that has played gives what a
// fresh one gives, bit for bit: nothing of the old input is left in it.
TEST(LinearCrossoverRestart, PlayedCrossoverStartsAfreshAfterResetOrPrepare)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> before(20000), after(40000);
    for (double& v : before)
        v = u(rng);
    for (double& v : after)
        v = u(rng);
    // The reference: a crossover that has only ever seen the kOpen edges at 48 kHz.
    tx::LinearCrossover fresh;
    fresh.prepare(48000.0);
    fresh.update(withEdges(kOpen));
    const auto expected = splitSignal(fresh, after);

    for (const bool prepareAgain : { false, true })
    {
        SCOPED_TRACE(prepareAgain ? "prepared again" : "reset");
        tx::LinearCrossover x;
        // The played crossover starts at another rate when it will be prepared again, so the new
        // prepare must also replace rate-dependent state.
        x.prepare(prepareAgain ? 96000.0 : 48000.0);
        // It plays with kNarrow first, so the later update to kOpen must fully replace the earlier
        // edges.
        x.update(withEdges(kNarrow));
        splitSignal(x, before);
        if (prepareAgain)
            x.prepare(48000.0);
        else
            x.reset();
        x.update(withEdges(kOpen));
        const auto out = splitSignal(x, after);
        for (std::size_t b = 0; b < out.size(); ++b)
            ASSERT_EQ(out[b], expected[b]) << "output " << b;
    }
}

// Magnitudes of the three bands and the unprocessed part against Crossover's.
struct MagnitudeCase
{
    double fs;
    Edges edges;
};

void PrintTo(const MagnitudeCase& c, std::ostream* os)
{
    *os << c.fs << " Hz, " << c.edges.name;
}

class LinearCrossoverMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
protected:
    // Evaluates one frequency's DFT for all four outputs at once, advancing the phasor w by
    // repeated multiplication instead of calling polar per sample.
    static std::array<std::complex<double>, 4> dft(const std::array<std::vector<double>, 4>& r, double f, double fs)
    {
        std::array<std::complex<double>, 4> sum {};
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / fs);
        std::complex<double> w = 1.0;
        for (std::size_t i = 0; i < r[0].size(); ++i)
        {
            for (std::size_t k = 0; k < 4; ++k)
                sum[k] += r[k][i] * w;
            w *= step;
        }
        return sum;
    }
};

TEST_P(LinearCrossoverMagnitude, BandsMatchTheMinimumPhaseOnesAndFallAsSteeply)
{
    const auto& c = GetParam();
    // 1.5 s of the minimum-phase impulse response, e.g. 72000 samples at 48 kHz.
    const auto length = (std::size_t) (1.5 * c.fs);

    tx::Crossover minimum;
    minimum.prepare(c.fs);
    minimum.update(withEdges(c.edges));
    std::array<std::vector<double>, 4> today;
    for (auto& r : today)
        r.resize(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto s = minimum.process(i == 0 ? 1.0 : 0.0);
        today[0][i] = s.low;
        today[1][i] = s.mid;
        today[2][i] = s.high;
        today[3][i] = s.unprocessed;
    }

    tx::LinearCrossover linear;
    linear.prepare(c.fs);
    linear.update(withEdges(c.edges));
    // Room for the latency plus a whole frame, e.g. 5120 + 8192 = 13312 at 48 kHz. The delay
    // shifts only the phase, so the magnitudes compare directly.
    std::vector<double> impulse((std::size_t) (linear.latency() + tx::LinearCrossover::frameLength(c.fs)), 0.0);
    impulse[0] = 1.0;
    const auto lin = splitSignal(linear, impulse);

    const char* names[] = { "low", "mid", "high", "unprocessed" };
    for (int i = 0; i < 80; ++i)
    {
        // 80 log-spaced frequencies, from 20 Hz at i = 0 to 0.45 * fs at i = 79, e.g. 21600 Hz at
        // 48 kHz.
        const double f = 20.0 * std::pow(0.45 * c.fs / 20.0, i / 79.0);
        const auto a = dft(today, f, c.fs), b = dft(lin, f, c.fs);
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double was = std::abs(a[k]), now = std::abs(b[k]);
            // Where the minimum-phase band is at or above sqrt(0.5), about -3 dB, the linear one
            // must agree within 0.5 dB. Elsewhere it may rise at most 1.0116 times, about 0.1 dB,
            // plus a 1e-5 floor.
            if (was >= std::sqrt(0.5))
                EXPECT_NEAR(20.0 * std::log10(now / was), 0.0, 0.5) << names[k] << " passband at " << f << " Hz";
            else
                EXPECT_LE(now, 1.0116 * was + 1e-5) << names[k] << " outside at " << f << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndArrangements, LinearCrossoverMagnitude,
                         ::testing::Values(MagnitudeCase { 44100, kJoined }, MagnitudeCase { 48000, kOpen },
                                           MagnitudeCase { 48000, kNarrow }, MagnitudeCase { 48000, kLowest },
                                           MagnitudeCase { 96000, kJoined }, MagnitudeCase { 96000, kLowest },
                                           MagnitudeCase { 192000, kOpen }));

} // namespace
