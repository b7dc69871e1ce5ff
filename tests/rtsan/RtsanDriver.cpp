// Runs the engine and the true-peak detector the way the audio thread does,
// from functions marked [[clang::nonblocking]], under clang's
// RealtimeSanitizer: any allocation, lock or system call made inside them,
// however deep, is reported and ends the program with an error.
//
// Usage: tolvex_rtsan_driver          every feature, every rate, mono and stereo
//        tolvex_rtsan_driver --canary a deliberate allocation in a nonblocking
//                                     function; must be reported (proves the
//                                     sanitizer is really active)

#include "Engine.h"
#include "TruePeakDetector.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kMaxHostBlock = 8192;
constexpr int kMaxFactor = 4;

struct Stats
{
    long long blocks = 0;
    long long nonFinite = 0;
    float truePeak = 0.0f;
};

// One block as the processor runs it: the settings snapshot copied in, on a
// quality switch a reset, then the engine and the true-peak meter.
void runBlock(tx::Engine& engine, const tx::Settings& settings, bool switching,
              std::array<tx::TruePeakDetector, 2>& meters, double* const* channels, int numChannels,
              int numSamples, Stats& stats) [[clang::nonblocking]]
{
    engine.settings = settings;
    if (switching)
        engine.reset();
    engine.process(channels, numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = channels[c][i];
            if (!std::isfinite(x))
                ++stats.nonFinite;
            const float p = meters[(std::size_t) c].process((float) x);
            stats.truePeak = p > stats.truePeak ? p : stats.truePeak;
        }
    ++stats.blocks;
}

double canary(int n) [[clang::nonblocking]]
{
    std::vector<double> v((std::size_t) n, 1.0); // deliberately not real-time safe
    return v.back();
}

// Each phase turns one more feature on (cumulative), so every path runs
// while the ones before it are still active; the last phase randomises.
using Phase = void (*)(tx::Settings&, std::mt19937&);

const Phase kPhases[] = {
    [](tx::Settings&, std::mt19937&) {}, // defaults
    [](tx::Settings& s, std::mt19937&) { // HEAT, ADD
        for (auto& b : s.band)
            b.calor = 18.0;
    },
    [](tx::Settings& s, std::mt19937&) { // MELT and EVEN/ODD, hardness
        for (std::size_t b = 0; b < 3; ++b)
        {
            s.band[b].fundir = 0.5 * (double) b;
            s.band[b].par = 0.3 * (double) b;
        }
        s.dureza = 0.7;
    },
    [](tx::Settings& s, std::mt19937&) { // curve type switches
        for (std::size_t b = 0; b < 3; ++b)
            s.band[b].tipo = (s.band[b].tipo + 3 + (int) b) % 10;
    },
    [](tx::Settings& s, std::mt19937&) { // stereo mode switches
        for (std::size_t b = 0; b < 3; ++b)
            s.band[b].modo = (s.band[b].modo + 1 + (int) b) % 4;
    },
    [](tx::Settings& s, std::mt19937&) { s.levantar = 12.0; },   // LIFT
    [](tx::Settings& s, std::mt19937&) { s.band[0].sub = 1.0; }, // SUB
    [](tx::Settings& s, std::mt19937&) { // CLIP under a low ceiling, hot input
        s.clip = true;
        s.techo = -12.0;
        s.entrada = 24.0;
    },
    [](tx::Settings& s, std::mt19937&) { s.delta = true; },        // DELTA
    [](tx::Settings& s, std::mt19937&) { s.band[1].solo = true; }, // SOLO
    [](tx::Settings& s, std::mt19937&) { // edges moving, mix
        s.xlow = 900.0;
        s.midFrom = 60.0;
        s.midTo = 15000.0;
        s.xhigh = 1200.0;
        s.hiTo = 2000.0;
        s.mezcla = 0.4;
    },
    [](tx::Settings& s, std::mt19937& rng) { // anything goes
        std::uniform_real_distribution<double> u(0.0, 1.0);
        s.xlow = 40.0 + 960.0 * u(rng);
        s.midFrom = 20.0 + 7980.0 * u(rng);
        s.midTo = 40.0 + 15960.0 * u(rng);
        s.xhigh = 1000.0 + 11000.0 * u(rng);
        s.hiTo = 1000.0 + 19000.0 * u(rng);
        s.entrada = -24.0 + 48.0 * u(rng);
        s.mezcla = u(rng);
        s.dureza = u(rng);
        s.techo = -24.0 * u(rng);
        s.levantar = 12.0 * u(rng);
        s.delta = u(rng) < 0.2;
        s.clip = u(rng) < 0.5;
        for (auto& b : s.band)
        {
            b.fundir = u(rng);
            b.calor = 24.0 * u(rng);
            b.par = u(rng);
            b.nivel = -12.0 + 24.0 * u(rng);
            b.solo = u(rng) < 0.15;
            b.tipo = (int) (10.0 * u(rng));
            b.modo = (int) (4.0 * u(rng));
        }
        s.band[0].sub = u(rng);
    },
};

// Test signal: sine sweep plus noise, a silent stretch, a DC step and, once,
// a non-finite sample (the engine must take it as 0, not fail).
void fillInput(std::vector<std::vector<double>>& buffers, int numChannels, int n, double rate, long long& t,
               std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    for (int i = 0; i < n; ++i, ++t)
    {
        const double seconds = (double) t / rate;
        const double f = 30.0 * std::pow(2.0, std::fmod(seconds * 3.0, 9.0));
        const int section = (int) (t / 20000 % 4);
        for (int c = 0; c < numChannels; ++c)
        {
            double x = 0.0;
            if (section == 0)
                x = 0.8 * std::sin(2.0 * 3.141592653589793 * f * seconds + c) + noise(rng);
            else if (section == 2)
                x = 0.5;
            else if (section == 3)
                x = 1.5 * std::sin(2.0 * 3.141592653589793 * 100.0 * seconds);
            buffers[(std::size_t) c][(std::size_t) i] = x;
        }
    }
    if (t > 30000 && t - n <= 30000)
        buffers[0][0] = std::numeric_limits<double>::quiet_NaN();
}

int runAll()
{
    const int blockSizes[] { 1, 37, 256, 1024, kMaxHostBlock };
    std::vector<std::vector<double>> buffers(2, std::vector<double>((std::size_t) (kMaxHostBlock * kMaxFactor)));
    double* channels[2] { buffers[0].data(), buffers[1].data() };
    Stats stats;
    std::mt19937 rng(7);

    for (int q = 0; q < 3; ++q)
    {
        const int factor = 1 << q;
        const double rate = kHostRate * factor;
        for (int numChannels = 1; numChannels <= 2; ++numChannels)
        {
            tx::Engine engine;
            engine.prepare(rate);
            std::array<tx::TruePeakDetector, 2> meters;
            for (auto& m : meters)
                m.prepare(kHostRate);

            tx::Settings settings;
            long long t = 0;
            int block = 0;
            for (const Phase phase : kPhases)
            {
                for (int k = 0; k < 12; ++k, ++block)
                {
                    phase(settings, rng);
                    const int n = blockSizes[(std::size_t) block % std::size(blockSizes)] * factor;
                    fillInput(buffers, numChannels, n, rate, t, rng);
                    // A quality switch resets the engine it starts: once per phase.
                    runBlock(engine, settings, k == 6, meters, channels, numChannels, n, stats);
                }
            }
        }
    }

    std::printf("rtsan driver: %lld blocks at 1x/2x/4x, mono and stereo, all features; "
                "no real-time violation; %lld non-finite output samples; largest true peak %.3f\n",
                stats.blocks, stats.nonFinite, (double) stats.truePeak);
    return stats.nonFinite == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--canary") == 0)
    {
        std::printf("canary: %f\n", canary(64));
        return 0; // only reached when the sanitizer is not active
    }
    return runAll();
}
