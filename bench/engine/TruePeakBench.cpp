#include "TruePeakDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Cost of one true-peak reading per input sample at the rates that pick each
// stage configuration: 48 kHz (256-tap long stage, 8x), 96 kHz (64-tap long
// stage, 8x) and 192 kHz (short stage only, 2x).
static void truePeakPerSample(benchmark::State& state)
{
    const double rate = (double) state.range(0);
    constexpr int kBlock = 512;
    std::vector<float> block(kBlock);
    for (int n = 0; n < kBlock; ++n)
        block[(size_t) n] = (float) (0.8 * std::sin(2.0 * 3.141592653589793 * 997.0 / rate * n));

    tx::TruePeakDetector detector;
    detector.prepare(rate);
    for (auto _ : state)
    {
        float peak = 0.0f;
        for (const float x : block)
        {
            const float r = detector.process(x);
            peak = r > peak ? r : peak;
        }
        benchmark::DoNotOptimize(peak);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter((double) state.iterations() * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(truePeakPerSample)->Arg(48000)->Arg(96000)->Arg(192000);
