#include "BandKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

// The band kernels over one run at each instruction set: argument "level"
// 0 baseline, 1 AVX2, 2 AVX-512 (skipped where the processor lacks it, or
// TOLVEX_SIMD rules it out).

using tx::BandKernels;

namespace
{

constexpr int kRun = 128; // samples per run, both channels side by side

// Both channels of kRun + 1 samples, the first being the sample before the
// run: a loud mix of low tones, now and then (tiny) a step too tiny for a
// quotient.
struct Signal
{
    std::vector<double> a;

    explicit Signal(unsigned seed, double scale = 1.0, bool tiny = true) : a(2 * (kRun + 1))
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const double t = (double) (i / 2) + 11.0 * (double) (i % 2);
            a[i] = tiny && i >= 4 && i % 7 == 0 ? a[i - 2] + 1e-9
                                        : scale * (0.6 * std::sin(0.013 * t) + 0.3 * std::sin(0.071 * t) + noise(rng));
        }
    }
    const double* run() const { return a.data() + 2; }
};

// The level asked for, or false (the benchmark skipped) where it is not at hand.
bool levelAt(benchmark::State& state, tx::simd::Level& level)
{
    level = (tx::simd::Level) state.range(0);
    if (level <= tx::simd::available())
        return true;
    state.SkipWithError("this processor lacks the instruction set, or TOLVEX_SIMD rules it out");
    return false;
}

void perSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * kRun,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BandKernelCleanOutputs(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const Signal x(1), levelLift(2);
    std::vector<double> processed(2 * kRun), clean(2 * kRun);
    for (auto _ : state)
    {
        k.cleanOutputs(x.run(), levelLift.run(), 0.75, { true, true }, kRun, processed.data(), clean.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BandKernelCollect(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const Signal processed(1), clean(2), dry(3);
    std::vector<double> wet(2 * kRun), cleanSum(2 * kRun), drySum(2 * kRun);
    for (auto _ : state)
    {
        k.collect(processed.run(), clean.run(), dry.run(), true, 0.6, kRun, wet.data(), cleanSum.data(), drySum.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// Times k.quotients() of v's run against H's, with the driven curve.
void timeQuotients(benchmark::State& state, const BandKernels& k, const BandKernels::Curve& driven, const Signal& v,
                   const Signal& H)
{
    std::vector<double> out(2 * kRun);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(k.quotients(v.run(), H.run(), 1, driven, kRun, out.data()));
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// A curve with a lane form, driven: its tiny steps (none but those of the
// tones where "tiny" is 0) take the lane form's mid-points after the
// quotients.
void BandKernelQuotients(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const tx::TipoCurva::Deviation curve = tx::TipoCurva::Deviation::at((int) state.range(1), 0.3, 0.2);
    const BandKernels::Curve driven { &curve, 2.5, 1.0 / 2.5 };
    const Signal v(1, 1.0, state.range(2) != 0), H(4);
    timeQuotients(state, k, driven, v, H);
}

// The same with one channel quiet, as a band whose content is all in the
// other channel: every step of the quiet one is tiny, its mid-points within
// the short series' reach (argument "quiet" 0), within CAST's long series'
// (1) or largely beyond it (2, the lane form's).
void BandKernelQuotientsQuietChannel(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const tx::TipoCurva::Deviation curve = tx::TipoCurva::Deviation::at(tx::TipoCurva::cast, 0.3, 0.2);
    const BandKernels::Curve driven { &curve, 2.5, 1.0 / 2.5 };
    const double offset[] { 1e-5, 1e-3, 0.05 }; // k offset: 2.5e-5, 2.5e-3, 0.125
    Signal v(1, 1.0, false);
    const Signal quiet(2, 4e-6, false);
    for (std::size_t i = 1; i < v.a.size(); i += 2)
        v.a[i] = offset[state.range(1)] + quiet.a[i];
    const Signal H(4);
    timeQuotients(state, k, driven, v, H);
}

void BandKernelSeriesMidPoints(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const tx::TipoCurva::Deviation curve = tx::TipoCurva::Deviation::at(tx::TipoCurva::cast, 0.3, 0.2);
    const BandKernels::Curve driven { &curve, 2.5, 1.0 / 2.5 };
    const Signal quiet(1, 1e-7);
    std::vector<double> out(2 * kRun);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(k.seriesMidPoints(quiet.run(), driven, kRun, out.data()));
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// MELT's gains of a curve blended with the hard clip: both tables weighed.
void BandKernelFundamentalGains(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    tx::Shaper shaper;
    shaper.attachTables();
    shaper.setParameters(2.0, tx::TipoCurva::Deviation::at(tx::TipoCurva::cast, 0.3, 0.2));
    const tx::Shaper::GainRow row = shaper.gainRow();
    std::vector<double> envelopes(2 * kRun);
    for (std::size_t i = 0; i < envelopes.size(); ++i)
        envelopes[i] = 4.0 * std::abs(std::sin(0.05 * (double) i));
    std::vector<double> out(2 * kRun);
    for (auto _ : state)
    {
        k.fundamentalGains(row, 2.0, envelopes.data(), kRun, out.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BandKernelHarmonics(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const Signal xn(5), xv(1), a(6), d(7), F(8, 0.5), inverse(9);
    std::vector<double> h(2 * kRun), q(2 * kRun);
    for (auto _ : state)
    {
        k.harmonics({ xn.run(), xv.run(), a.run(), d.run(), F.run(), inverse.run(), 0.5, 0.9, kRun, h.data(),
                      q.data() });
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BandKernelShapedOutputs(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const Signal x(1), hf(10), q(11), levelLift(2);
    std::vector<double> processed(2 * kRun);
    for (auto _ : state)
    {
        k.shapedOutputs(x.run(), hf.run(), q.run(), levelLift.run(), 0.5, 0.75, kRun, processed.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// The harmonic filters of "bands" bands (DC block at 10 Hz, limit at
// 9 kHz, at 96 kHz) over one run, the inputs copied in first.
void BandKernelFilterHarmonics(benchmark::State& state)
{
    tx::simd::Level level;
    if (!levelAt(state, level))
        return;
    const BandKernels& k = BandKernels::at(level);
    const int count = (int) state.range(1);
    std::array<tx::SvfMap<tx::Pair>, 3> dcBlock, limit;
    std::array<std::vector<double>, 3> h;
    std::array<BandKernels::HarmonicFilters, 3> filters;
    for (std::size_t b = 0; b < 3; ++b)
    {
        tx::SvfSection section;
        section.setCutoff(10.0, 96000.0);
        dcBlock[b].copyCoefficients(section, tx::SvfOutput::highPass);
        section.setCutoff(9000.0, 96000.0);
        limit[b].copyCoefficients(section, tx::SvfOutput::lowPass);
        h[b] = Signal(20 + (unsigned) b).a;
        filters[b] = { &dcBlock[b], &limit[b], 0.8, h[b].data() };
    }
    const std::array<std::vector<double>, 3> inputs = h;
    for (auto _ : state)
    {
        // The same input every run: filtered again and again it would fade.
        for (std::size_t b = 0; b < 3; ++b)
            std::copy(inputs[b].begin(), inputs[b].end(), h[b].begin());
        k.filterHarmonics(filters.data(), count, kRun);
        benchmark::ClobberMemory();
    }
    perSample(state);
}

} // namespace

BENCHMARK(BandKernelCleanOutputs)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelCollect)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelQuotients)
    ->ArgNames({ "level", "type", "tiny" })
    ->ArgsProduct({ { 0, 1, 2 }, { tx::TipoCurva::cast, tx::TipoCurva::core }, { 0, 1 } });
BENCHMARK(BandKernelQuotientsQuietChannel)->ArgNames({ "level", "quiet" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 } });
BENCHMARK(BandKernelSeriesMidPoints)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelFundamentalGains)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelHarmonics)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelShapedOutputs)->ArgName("level")->DenseRange(0, 2);
BENCHMARK(BandKernelFilterHarmonics)->ArgNames({ "level", "bands" })->ArgsProduct({ { 0, 1, 2 }, { 2, 3 } });
