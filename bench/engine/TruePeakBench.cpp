#include "TruePeakDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Cost of the true-peak reading per input sample, over 512-sample blocks as
// the output stage feeds it, at the rates that pick each stage configuration:
// 48 kHz (256-tap long stage, 8x), 96 kHz (64-tap long stage, 8x) and
// 192 kHz (short stage only, 2x); with the baseline (0) and the widest (1)
// instruction set.
static void truePeakPerSample(benchmark::State& state)
{
    const double rate = (double) state.range(0);
    const tx::simd::Level level = state.range(1) != 0 ? tx::simd::available() : tx::simd::Level::baseline;
    constexpr int kBlock = 512;
    std::vector<float> block(kBlock);
    for (int n = 0; n < kBlock; ++n)
        block[(size_t) n] = (float) (0.8 * std::sin(2.0 * 3.141592653589793 * 997.0 / rate * n));

    tx::TruePeakDetector detector;
    detector.prepare(rate, level);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.process(block.data(), kBlock));
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter((double) state.iterations() * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(truePeakPerSample)->ArgNames({ "rate", "widest" })->ArgsProduct({ { 48000, 96000, 192000 }, { 0, 1 } });
