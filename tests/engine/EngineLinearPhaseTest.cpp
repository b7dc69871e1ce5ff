/*
 * Checks the engine's linear-phase mode (settings.fase = 1) against its minimum-phase mode. With
 * every band at rest it must return the input delayed by the reported latency. It may switch phase
 * only at reset, must give the same steady levels under solo, level, gap and stereo-mode settings,
 * and must glide an edge jump without a step or heap allocation. Both channels go through
 * Engine::process in place, in blocks of kBlock samples, and the sine pairs carry a separate gain
 * per channel.
 */
#include "AllocationGuard.h"
#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr std::size_t kBlock = 480;

using Channels = std::array<std::vector<double>, 2>;

// Runs both channels through the engine in blocks, in place.
void run(tx::Engine& engine, Channels& ch, std::size_t from, std::size_t to)
{
    // The last block is shortened to what remains: from 0 to 1000 gives blocks of 480, 480 and 40
    // samples.
    for (std::size_t start = from; start < to; start += kBlock)
    {
        double* p[] = { ch[0].data() + start, ch[1].data() + start };
        engine.process(p, 2, (int) std::min(kBlock, to - start));
    }
}

Channels sines(std::size_t n, double fs, double freq, double left, double right)
{
    Channels ch;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double s = std::sin(2.0 * kPi * freq * (double) i / fs);
        ch[0].push_back(left * s);
        ch[1].push_back(right * s);
    }
    return ch;
}

// The engine's three rates at each host rate: every band at rest gives the
// input back, delayed by the reported latency.
class EngineLinearPhaseNull : public ::testing::TestWithParam<double>
{
};

TEST_P(EngineLinearPhaseNull, RestingBandsGiveTheDelayedInput)
{
    // Each host rate is also tried doubled and quadrupled, e.g. 44100 gives 44100, 88200 and
    // 176400 Hz.
    for (const int factor : { 1, 2, 4 })
    {
        const double fs = GetParam() * factor;
        SCOPED_TRACE(fs);
        tx::Engine engine;
        engine.settings.fase = 1;
        engine.settings.xlow = 150.0; // gaps open too
        engine.settings.midFrom = 300.0;
        engine.prepare(fs);
        ASSERT_TRUE(engine.linearPhase());
        const auto latency = (std::size_t) engine.latency();
        EXPECT_EQ(latency, (std::size_t) tx::LinearCrossover::latencyAt(fs));

        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Channels in;
        // Each channel gets 2 * latency + kBlock samples of noise, so latency + kBlock output
        // samples can be compared after the delay.
        for (auto& c : in)
            for (std::size_t i = 0; i < 2 * latency + kBlock; ++i)
                c.push_back(u(rng));
        Channels out = in;
        run(engine, out, 0, out[0].size());
        double worst = 0.0;
        // Output sample i is compared with input sample i - latency; the 1e-5 bound leaves room
        // for the filters' rounding.
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = latency; i < in[c].size(); ++i)
                worst = std::max(worst, std::abs(out[c][i] - in[c][i - latency]));
        EXPECT_LE(worst, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(HostRates, EngineLinearPhaseNull, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

TEST(EngineLinearPhase, PhaseChangesOnlyAtReset)
{
    tx::Engine engine;
    engine.prepare(48000.0);
    EXPECT_FALSE(engine.linearPhase());
    EXPECT_EQ(engine.latency(), 0);
    // Setting fase between process calls must not take effect on its own; only reset() below
    // switches the phase and the latency.
    engine.settings.fase = 1;
    Channels ch = sines(kBlock, 48000.0, 1000.0, 0.5, 0.5);
    run(engine, ch, 0, kBlock);
    EXPECT_FALSE(engine.linearPhase());
    engine.reset();
    EXPECT_TRUE(engine.linearPhase());
    EXPECT_EQ(engine.latency(), tx::LinearCrossover::latencyAt(48000.0));
}

// SOLO, LEVEL, the gaps and the stereo modes: the same steady levels in both
// phases, channel by channel.
TEST(EngineLinearPhase, ControlsActAsInMinimumPhase)
{
    struct Case
    {
        const char* name;
        void (*set)(tx::Settings&);
    };
    const Case cases[] = {
        { "mid soloed", [](tx::Settings& s) { s.band[1].solo = true; } },
        { "low and high levels", [](tx::Settings& s) { s.band[0].nivel = -12.0; s.band[2].nivel = 6.0; } },
        { "gaps open, high soloed",
          [](tx::Settings& s) {
              s.xlow = 150.0; s.midFrom = 300.0; s.xhigh = 5000.0; s.hiTo = 12000.0; s.band[2].solo = true;
          } },
        { "gaps open, levels down",
          [](tx::Settings& s) {
              s.xlow = 150.0; s.midFrom = 300.0; s.xhigh = 5000.0; s.hiTo = 12000.0;
              for (auto& b : s.band) b.nivel = -12.0;
          } },
        { "mid band MID mode, shaped",
          [](tx::Settings& s) { s.band[1].modo = 2; s.band[1].calor = 12.0; s.band[1].nivel = -6.0; } },
        { "every band SIDE mode", [](tx::Settings& s) { for (auto& b : s.band) { b.modo = 3; b.nivel = -9.0; } } },
    };
    const double fs = 48000.0;
    const std::size_t n = 24000;
    for (const Case& c : cases)
        for (const double freq : { 60.0, 220.0, 1000.0, 7000.0, 15000.0 })
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(freq) + " Hz");
            std::array<std::array<double, 2>, 2> rms {};
            for (int fase = 0; fase < 2; ++fase)
            {
                tx::Engine engine;
                c.set(engine.settings);
                engine.settings.fase = fase;
                engine.prepare(fs);
                // Adding the latency to the length makes the last 9600 samples of each run cover
                // the same stretch of input in both phases.
                Channels ch = sines(n + (std::size_t) engine.latency(), fs, freq, 0.5, -0.2);
                run(engine, ch, 0, ch[0].size());
                for (std::size_t k = 0; k < 2; ++k)
                {
                    double sum = 0.0;
                    // RMS is taken over the final 9600 samples (200 ms at 48 kHz), after the bands
                    // have settled.
                    for (std::size_t i = ch[k].size() - 9600; i < ch[k].size(); ++i)
                        sum += ch[k][i] * ch[k][i];
                    rms[(std::size_t) fase][k] = std::sqrt(sum / 9600.0);
                }
            }
            for (std::size_t k = 0; k < 2; ++k)
            {
                // Channels louder than 0.01 in minimum phase must match within 0.5 dB; quieter
                // ones count as silenced and must stay below 0.02 in linear phase.
                if (rms[0][k] > 0.01)
                    EXPECT_NEAR(20.0 * std::log10(rms[1][k] / rms[0][k]), 0.0, 0.5) << "channel " << k;
                else
                    EXPECT_LT(rms[1][k], 0.02) << "channel " << k;
            }
        }
}

// An edge that jumps glides without a step, in the output of a band whose
// level differs from its neighbour's: no step larger than minimum phase gives.
TEST(EngineLinearPhase, EdgeGlidesWithoutClickOrAllocation)
{
    const double fs = 96000.0, amplitude = 0.5, freq = 1000.0;
    std::array<double, 2> largest {};
    std::size_t allocations = 0;
    for (int fase = 0; fase < 2; ++fase)
    {
        tx::Engine engine;
        engine.settings.fase = fase;
        engine.settings.band[0].nivel = -12.0;
        engine.prepare(fs);
        // settle is the latency plus 9600 samples, i.e. 100 ms at 96 kHz after the first delayed
        // output.
        const std::size_t settle = (std::size_t) engine.latency() + 9600;
        Channels ch = sines(settle + 96000, fs, freq, amplitude, amplitude);
        run(engine, ch, 0, settle);
        // xlow (and mid_from with it) jumps from 180 to 5000 Hz: the sine
        // moves from the mid band into the quieter low band.
        engine.settings.xlow = 5000.0;
        // Allocations are counted only over the run after the jump, and only the linear-phase
        // run's count is kept.
        const std::size_t before = allocguard::count();
        run(engine, ch, settle, ch[0].size());
        if (fase == 1)
            allocations = allocguard::count() - before;
        for (std::size_t i = settle; i < ch[0].size(); ++i)
            largest[(std::size_t) fase] = std::max(largest[(std::size_t) fase], std::abs(ch[0][i] - ch[0][i - 1]));
        // The move has happened: the sine is down by 12 dB at the end.
        double peak = 0.0;
        for (std::size_t i = ch[0].size() - 960; i < ch[0].size(); ++i)
            peak = std::max(peak, std::abs(ch[0][i]));
        // With the sine now in the low band at -12 dB, the peak should be 0.5 / 10^(12/20), about
        // 0.126.
        EXPECT_NEAR(peak, amplitude / std::pow(10.0, 12.0 / 20.0), 0.01) << "phase " << fase;
    }
    // The largest sample-to-sample change of the sine itself is 2A sin(pi f/fs), about 0.0327 for
    // 0.5 amplitude at 1 kHz and 96 kHz.
    const double sineStep = 2.0 * amplitude * std::sin(kPi * freq / fs);
    EXPECT_LT(largest[1], 1.05 * sineStep);
    // Linear phase may exceed minimum phase's largest step by at most 0.1%.
    EXPECT_LE(largest[1], largest[0] * 1.001);
    // The allocation check is skipped where allocguard cannot count allocations.
    if (allocguard::available())
    {
        EXPECT_EQ(allocations, 0u);
    }
}

} // namespace
