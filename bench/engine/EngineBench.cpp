#include "Engine.h"
#include "HotSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 512;
constexpr int kChannels = 2;
constexpr double kPi = 3.141592653589793;

// One host block of music-like stereo material at the engine rate: a bass
// line, a mid tone, a bright tone and some noise, around -10 dBFS.
std::vector<double> material(int factor)
{
    const int n = kHostBlock * factor;
    const double fs = kHostRate * factor;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> x((std::size_t) (n * kChannels));
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fs;
            x[(std::size_t) (c * n + i)] = 0.15 * std::sin(2 * kPi * 93.75 * t + c) + 0.1 * std::sin(2 * kPi * 937.5 * t)
                                         + 0.05 * std::sin(2 * kPi * 5062.5 * t + 2 * c) + 0.02 * noise(rng);
        }
    return x;
}

// Whole engine, stereo, one 48 kHz host block of 512 samples per iteration at
// the engine rate 48 kHz x factor. The counter is seconds of audio per second
// of CPU time: how many times faster than real time the engine runs.
// automateHeat: every block moves all bands' HEAT by 1 dB and back, so the
// 20 ms ramps never settle, as under continuous automation.
void run(benchmark::State& state, int factor, const tx::Settings& settings, bool automateHeat = false)
{
    const int n = kHostBlock * factor;

    // On the heap, as in the plug-in (the processor owns its engines).
    const auto owned = std::make_unique<tx::Engine>();
    tx::Engine& engine = *owned;
    engine.settings = settings;
    engine.prepare(kHostRate * factor);

    const std::vector<double> source = material(factor);
    std::vector<double> buffer(source.size());
    double* channels[] = { buffer.data(), buffer.data() + n };
    bool up = false;
    for (auto _ : state)
    {
        if (automateHeat)
        {
            up = !up;
            for (auto& band : engine.settings.band)
                band.calor = settings.band[0].calor - (up ? 1.0 : 0.0);
        }
        std::copy(source.begin(), source.end(), buffer.begin());
        engine.process(channels, kChannels, n);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_real_time"] = benchmark::Counter((double) state.iterations() * kHostBlock / kHostRate,
                                                       benchmark::Counter::kIsRate);
}

void EngineRealTime(benchmark::State& state)
{
    const bool hot = state.range(1) != 0;
    run(state, (int) state.range(0), hot ? hotSettings() : tx::Settings {});
}
BENCHMARK(EngineRealTime)->ArgNames({ "factor", "hot" })->ArgsProduct({ { 1, 2, 4 }, { 0, 1 } });

// The two crossover phases side by side (0: minimum, 1: linear) at each
// factor, default and hot.
void EnginePhase(benchmark::State& state)
{
    tx::Settings s = state.range(2) != 0 ? hotSettings() : tx::Settings {};
    s.fase = (int) state.range(0);
    run(state, (int) state.range(1), s);
}
BENCHMARK(EnginePhase)->ArgNames({ "phase", "factor", "hot" })->ArgsProduct({ { 0, 1 }, { 1, 2, 4 }, { 0, 1 } });

// The hot setting at the 2x rate with each curve type in every band: the
// curves differ in cost (CAST is the default; the others use other functions).
void EngineHotByCurve(benchmark::State& state)
{
    run(state, 2, hotSettings((int) state.range(0)));
}
BENCHMARK(EngineHotByCurve)->ArgName("type")->DenseRange(0, 9);

// The hot setting at the 2x rate while HEAT is automated: every sample
// rebuilds the shapers' drive, fundamental gains and cached antiderivatives.
void EngineHotAutomated(benchmark::State& state)
{
    run(state, 2, hotSettings(), true);
}
BENCHMARK(EngineHotAutomated);

} // namespace
