#include "Shaper.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>

using tx::Shaper;
using tx::TipoCurva;

namespace
{

constexpr std::size_t kPoints = 1024; // power of two: the index wraps with a mask

// Curve inputs spread over the range a driven band reaches.
const std::array<double, kPoints>& curveInputs()
{
    static const std::array<double, kPoints> xs = [] {
        std::array<double, kPoints> a {};
        for (std::size_t n = 0; n < kPoints; ++n)
            a[n] = 3.0 * std::sin(0.7 * (double) n) + 0.5 * std::cos(2.3 * (double) n);
        return a;
    }();
    return xs;
}

template <double (*F)(int, double)>
void curveFunction(benchmark::State& state)
{
    const int type = (int) state.range(0);
    const auto& xs = curveInputs();
    std::size_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(F(type, xs[n]));
        n = (n + 1) & (kPoints - 1);
    }
}

void BM_g(benchmark::State& state) { curveFunction<&TipoCurva::g>(state); }
void BM_G(benchmark::State& state) { curveFunction<&TipoCurva::G>(state); }
void BM_dg(benchmark::State& state) { curveFunction<&TipoCurva::dg>(state); }

void BM_lookup(benchmark::State& state)
{
    Shaper s;
    s.attachTables();
    s.setParameters(1.0, TipoCurva::Deviation::at(TipoCurva::cast, 0.37, 0.0));
    const auto& table = Shaper::sharedTables()[0];
    std::array<double, kPoints> amplitudes {};
    for (std::size_t n = 0; n < kPoints; ++n)
        amplitudes[n] = 64.0 * std::abs(curveInputs()[n]) / 3.5;
    std::size_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s.lookup(table, amplitudes[n]));
        n = (n + 1) & (kPoints - 1);
    }
}

// A 1 kHz sine of amplitude 0.5 at 48 kHz in both channels (the second a
// quarter period later), HEAT 12 dB, EVEN/ODD 0.3, HARDNESS 0.2: the cached
// antiderivative path of a running band. One call serves both channels.
void BM_deviation(benchmark::State& state)
{
    Shaper s;
    s.attachTables();
    const double k = (std::pow(10.0, 12.0 / 20.0) - 1.0) / 4.0;
    s.setParameters(k, TipoCurva::Deviation::at((int) state.range(0), 0.3, 0.2));
    std::array<double, 48> period {};
    for (std::size_t n = 0; n < period.size(); ++n)
        period[n] = 0.5 * std::sin(2.0 * TipoCurva::kPi * (double) n / 48.0);
    std::size_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s.deviation(tx::Pair { period[n], period[(n + 12) % period.size()] }, { true, true }));
        n = n + 1 == period.size() ? 0 : n + 1;
    }
}

// Shaper::antiderivatives() over a run of kRunQuads Quads at one
// instruction set (argument "level": 0 baseline, 1 AVX2, 2 AVX-512, skipped
// where not at hand) and curve type: the hot setting's HEAT 18 dB and
// EVEN/ODD 0.3, every lane wanted, the inputs spread over a driven band's
// range. Reports the time per Quad.
void BM_antiderivatives(benchmark::State& state)
{
    constexpr int kRunQuads = 128;
    const auto level = (tx::simd::Level) state.range(0);
    if (level > tx::simd::available())
    {
        state.SkipWithError("this processor lacks the instruction set, or TOLVEX_SIMD rules it out");
        return;
    }
    Shaper s;
    s.attachTables(level);
    const double k = (std::pow(10.0, 18.0 / 20.0) - 1.0) / 4.0;
    s.setParameters(k, TipoCurva::Deviation::at((int) state.range(1), 0.3, 0.0));
    std::array<double, 4 * kRunQuads> v {};
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = 0.4 * curveInputs()[(7 * n) & (kPoints - 1)];
    std::array<double, 4 * kRunQuads> out {};
    for (auto _ : state)
    {
        s.antiderivatives(v.data(), kRunQuads, { true, true, true, true }, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_quad"] = benchmark::Counter((double) state.iterations() * kRunQuads,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_g)->DenseRange(0, 9);
BENCHMARK(BM_G)->DenseRange(0, 9);
BENCHMARK(BM_dg)->DenseRange(0, 9);
BENCHMARK(BM_lookup);
BENCHMARK(BM_deviation)->DenseRange(0, 9);
BENCHMARK(BM_antiderivatives)->ArgNames({ "level", "type" })->ArgsProduct({ { 0, 1, 2 }, { 0, 4 } });
