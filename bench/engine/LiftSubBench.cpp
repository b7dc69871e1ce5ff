#include "Band.h"
#include "Lift.h"
#include "SubOctave.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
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

// The engine's way: runs of a block at a time with SUB up throughout.
void BM_SubOctaveRuns(benchmark::State& state)
{
    const auto x = testSignal();
    const std::vector<double> amount(kBlock, 0.5);
    std::vector<double> out(kBlock);
    tx::SubOctave sub;
    sub.prepare(kFs);
    for (auto _ : state)
    {
        sub.process(x.data(), amount.data(), kBlock, out.data());
        sub.flushDenormals();
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}
BENCHMARK(BM_SubOctaveRuns);

// A stereo run of tx::Band::kMaxRun samples of the test signal with the
// controls a band takes: INPUT at unity, LIFT 6 dB with its segments, and
// the shapers' refresh flags (all clear).
struct BandRunInputs
{
    static constexpr int kRun = tx::Band::kMaxRun;
    std::vector<double> dry = std::vector<double>(2 * kRun);
    std::array<double, kRun> input, hardness, liftDb;
    std::array<bool, kRun> refresh {}, segmentStart {};
    tx::Band::RunControls controls { input.data(), hardness.data(), refresh.data(), segmentStart.data(),
                                     liftDb.data() };

    BandRunInputs()
    {
        const auto x = testSignal();
        for (int j = 0; j < kRun; ++j)
        {
            dry[(std::size_t) (2 * j)] = x[(std::size_t) j];
            dry[(std::size_t) (2 * j + 1)] = 0.7 * x[(std::size_t) (kBlock - 1 - j)];
        }
        input.fill(1.0);
        hardness.fill(0.0);
        liftDb.fill(6.0);
        for (int j = 0; j < kRun; j += tx::Lift::kSegment)
            segmentStart[(std::size_t) j] = true;
    }
    BandRunInputs(const BandRunInputs&) = delete; // the controls point into it
    BandRunInputs& operator=(const BandRunInputs&) = delete;
};

// One band's runs of tx::Band::kMaxRun stereo samples with LIFT 6 dB and
// HEAT at 0 or 18 dB (the benchmarks' hot band): the detectors, LIFT's
// gains and the steps around them.
void BM_BandRuns(benchmark::State& state)
{
    constexpr int kRun = tx::Band::kMaxRun;
    BandRunInputs inputs;
    const std::vector<double>& dry = inputs.dry;
    auto& refresh = inputs.refresh;
    tx::Band::RunControls& controls = inputs.controls;

    tx::BandSettings s;
    s.calor = state.range(0) != 0 ? 18.0 : 0.0;
    s.fundir = 0.5;
    s.par = 0.3;
    tx::Band band;
    band.prepare(kFs, 12000.0);
    band.setLowEdge(180.0, kFs);
    band.reset(s, 1.0);
    band.setTargets(s, 0);
    auto scratch = std::make_unique<tx::Band::Scratch>();
    tx::Band* bands[] { &band };
    tx::Band::Scratch* room[] { scratch.get() };
    // The first run builds the shapers, as the engine's first sample asks;
    // the others run with the controls holding still.
    refresh[0] = true;
    bool first = true;
    for (auto _ : state)
    {
        if (!first)
        {
            refresh[0] = false;
            controls.mayRefresh = false;
        }
        first = false;
        const tx::Band::Path path = band.pathOf(1.0, controls, 2, kRun);
        const tx::Band::Detecting detecting { &band, path, dry.data(), scratch.get() };
        tx::Band::detectors(&detecting, tx::Band::detectsAhead(path) ? 1 : 0, controls, 2, kRun);
        if (band.run(path, s, 1.0, 1.0 / 480.0, controls, dry.data(), 2, kRun, nullptr, *scratch))
        {
            tx::Band::filterHarmonics(bands, room, 1, kRun);
            band.finishShaped(kRun, *scratch);
        }
        band.flushDenormals();
        benchmark::DoNotOptimize(scratch->processed.data());
    }
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * kRun,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BandRuns)->ArgName("hot")->Arg(0)->Arg(1);

// Three hot bands' detectors in one loop, as the engine runs them ahead of
// the bands' runs (tx::Band::detectors()), stereo, runs of tx::Band::kMaxRun
// samples with LIFT 6 dB: the followers' and LIFT's chains and the steps
// around them, without the rest of the bands' runs.
void BM_Detectors(benchmark::State& state)
{
    constexpr int kRun = tx::Band::kMaxRun;
    constexpr int kBands = 3;
    BandRunInputs inputs;
    const std::vector<double>& dry = inputs.dry;
    auto& refresh = inputs.refresh;
    tx::Band::RunControls& controls = inputs.controls;

    tx::BandSettings s;
    s.calor = 18.0;
    s.fundir = 0.5;
    s.par = 0.3;
    const std::array<double, kBands> lowEdges { 20.0, 180.0, 2500.0 };
    std::array<tx::Band, kBands> bands;
    std::array<std::unique_ptr<tx::Band::Scratch>, kBands> scratch;
    std::array<tx::Band::Detecting, kBands> detecting {};
    for (int b = 0; b < kBands; ++b)
    {
        bands[(std::size_t) b].prepare(kFs, 12000.0);
        bands[(std::size_t) b].setLowEdge(lowEdges[(std::size_t) b], kFs);
        bands[(std::size_t) b].reset(s, 1.0);
        bands[(std::size_t) b].setTargets(s, 0);
        scratch[(std::size_t) b] = std::make_unique<tx::Band::Scratch>();
    }
    // A few whole runs first, the first building the shapers, so the bands
    // settle on the path whose detectors run ahead.
    refresh[0] = true;
    int count = 0;
    for (int i = 0; i < 4; ++i)
    {
        count = 0;
        for (int b = 0; b < kBands; ++b)
        {
            tx::Band& band = bands[(std::size_t) b];
            const tx::Band::Path path = band.pathOf(1.0, controls, 2, kRun);
            const tx::Band::Detecting run { &band, path, dry.data(), scratch[(std::size_t) b].get() };
            tx::Band::detectors(&run, tx::Band::detectsAhead(path) ? 1 : 0, controls, 2, kRun);
            band.run(path, s, 1.0, 1.0 / 480.0, controls, dry.data(), 2, kRun, nullptr, *scratch[(std::size_t) b]);
            band.flushDenormals();
            if (tx::Band::detectsAhead(path))
                detecting[(std::size_t) count++] = run;
        }
        refresh[0] = false;
        controls.mayRefresh = false;
    }
    if (count != kBands)
        state.SkipWithError("the bands' detectors do not run ahead");
    for (auto _ : state)
    {
        tx::Band::detectors(detecting.data(), count, controls, 2, kRun);
        for (tx::Band& band : bands)
            band.flushDenormals();
        benchmark::DoNotOptimize(scratch[0]->levelLift.data());
    }
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * kRun,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Detectors);

} // namespace
