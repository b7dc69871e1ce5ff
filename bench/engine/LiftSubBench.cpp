#include "Lift.h"
#include "SubOctave.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

// Noise with a slowly swelling level, so the detectors attack, hold and release.
std::vector<double> testSignal()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[(std::size_t) i] = noise(rng) * (0.02 + 0.3 * std::abs(std::sin(i * 0.01)));
    return x;
}

void perSample(benchmark::State& state)
{
    // Printed as time per sample (CPU time), e.g. "4.6ns".
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LiftPerBand(benchmark::State& state)
{
    const auto x = testSignal();
    tx::Lift lift;
    lift.prepare(kFs);
    lift.setLowEdge(180.0, kFs);
    long counter = 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const double v : x)
        {
            sum += lift.process(std::abs(v), counter % tx::Lift::kSegment == 0, 12.0);
            ++counter;
        }
        benchmark::DoNotOptimize(sum);
    }
    perSample(state);
}
BENCHMARK(BM_LiftPerBand);

void BM_SubOctave(benchmark::State& state)
{
    const auto x = testSignal();
    tx::SubOctave sub;
    sub.prepare(kFs);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const double v : x)
            sum += sub.process(v, 1.0);
        sub.flushDenormals();
        benchmark::DoNotOptimize(sum);
    }
    perSample(state);
}
BENCHMARK(BM_SubOctave);

} // namespace
