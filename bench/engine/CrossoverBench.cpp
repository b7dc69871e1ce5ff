#include "Crossover.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kChannels = 2;

std::vector<double> noise(std::size_t n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(rng);
    return v;
}

// Time per sample and channel, shown as the inverted rate of sample-channels.
void reportPerSample(benchmark::State& state)
{
    state.counters["per_sample_ch"] = benchmark::Counter(double(state.iterations()) * kBlock * kChannels,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The network alone, stereo, updated every 32 samples; with gliding = 1 the
// edges are moving, so every update recomputes the coefficients.
void CrossoverAlone(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    tx::Crossover xover;
    xover.prepare(kFs);
    tx::Settings settings;
    xover.update(settings);
    const std::vector<double> source = noise(kBlock * kChannels);
    std::vector<std::array<tx::Crossover::Split, 2>> splits(tx::Crossover::kMaxRun);
    long block = 0;
    for (auto _ : state)
    {
        if (gliding)
            settings.xlow = (++block & 1) != 0 ? 60.0 : 5000.0;
        double sum = 0.0;
        // As the engine runs the network: runs of samples with an update
        // every 32 samples scheduled inside, both channels together.
        for (int start = 0; start < kBlock; start += tx::Crossover::kMaxRun)
        {
            const int length = std::min(kBlock - start, tx::Crossover::kMaxRun);
            for (int at = 0; at < length; at += tx::Crossover::kUpdateInterval)
                xover.update(settings, at);
            xover.processBlock(source.data() + start, source.data() + kBlock + start, length, splits.data());
            for (int i = 0; i < length; ++i)
                for (const auto& s : splits[(std::size_t) i])
                    sum += s.low + s.mid + s.high + s.unprocessed;
        }
        xover.flushDenormals();
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state);
}
BENCHMARK(CrossoverAlone)->ArgName("gliding")->Arg(0)->Arg(1);

} // namespace
