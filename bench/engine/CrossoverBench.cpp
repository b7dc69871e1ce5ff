#include "Crossover.h"
#include "Fft.h"
#include "LinearCrossover.h"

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
// edges are moving, so every update recomputes the coefficients. With
// regions = 1 the outputs go out per region, as the engine takes them;
// otherwise as Split records.
void CrossoverAlone(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    const bool regions = state.range(1) != 0;
    tx::Crossover xover;
    xover.prepare(kFs);
    tx::Settings settings;
    xover.update(settings);
    const std::vector<double> source = noise(kBlock * kChannels);
    std::vector<std::array<tx::Crossover::Split, 2>> splits(tx::Crossover::kMaxRun);
    std::array<std::vector<double>, 4> perRegion;
    for (auto& r : perRegion)
        r.resize(2 * tx::Crossover::kMaxRun);
    const tx::Crossover::Regions out { perRegion[0].data(), perRegion[1].data(), perRegion[2].data(),
                                       perRegion[3].data() };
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
            const double* x0 = source.data() + start;
            const double* x1 = source.data() + kBlock + start;
            if (regions)
            {
                xover.processBlock(x0, x1, length, out);
                for (const auto& r : perRegion)
                    sum += r[0] + r[(std::size_t) (2 * length - 1)];
                continue;
            }
            xover.processBlock(x0, x1, length, splits.data());
            for (int i = 0; i < length; ++i)
                for (const auto& s : splits[(std::size_t) i])
                    sum += s.low + s.mid + s.high + s.unprocessed;
        }
        xover.flushDenormals();
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state);
}
BENCHMARK(CrossoverAlone)->ArgNames({ "gliding", "regions" })->ArgsProduct({ { 0, 1 }, { 0, 1 } });

// The linear-phase network alone at 48 kHz x factor, stereo; with gliding = 1
// the edges move, so every frame is filtered twice and crossfaded.
void LinearCrossoverAlone(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    const double fs = kFs * (double) state.range(1);
    tx::LinearCrossover xover;
    xover.prepare(fs);
    tx::Settings settings;
    xover.update(settings);
    const std::vector<double> source = noise(kBlock * kChannels);
    std::vector<std::array<tx::Crossover::Split, 2>> splits(kBlock);
    long block = 0;
    for (auto _ : state)
    {
        if (gliding)
            settings.xlow = (++block & 1) != 0 ? 60.0 : 5000.0;
        xover.update(settings);
        xover.processBlock(source.data(), source.data() + kBlock, kBlock, splits.data());
        benchmark::DoNotOptimize(splits.data());
    }
    reportPerSample(state);
}
BENCHMARK(LinearCrossoverAlone)->ArgNames({ "gliding", "factor" })->ArgsProduct({ { 0, 1 }, { 1, 2, 4 } });

// One transform of a frame's length at 96 kHz (the 2x engine at 48 kHz).
void FftForward(benchmark::State& state)
{
    tx::Fft fft;
    fft.prepare((int) state.range(0));
    std::vector<double> re = noise((std::size_t) state.range(0)), im = re;
    for (auto _ : state)
    {
        fft.forward(re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(FftForward)->Arg(16384);

} // namespace
