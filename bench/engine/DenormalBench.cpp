#include "Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <time.h>
#include <vector>
#include <xmmintrin.h>

namespace
{

// CPU time of the calling thread in milliseconds: time lost to other load on
// the machine does not count.
double threadMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e3 + (double) ts.tv_nsec * 1e-6;
}

constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 512;
constexpr int kLoudSeconds = 2;
constexpr int kFadeSeconds = 6; // -100 dB per second, down to -600 dB
constexpr int kSilentSeconds = 20;
constexpr int kTotalSeconds = kLoudSeconds + kFadeSeconds + kSilentSeconds;
constexpr int kLastSeconds = 3;
constexpr double kPi = 3.141592653589793;

// Every feature that keeps state on: filters, followers, LIFT (which raises
// quiet passages), SUB, shaping in ADD and MELT, the clipper.
tx::Settings everythingOn()
{
    tx::Settings s;
    for (auto& b : s.band)
    {
        b.calor = 12.0;
        b.fundir = 0.5;
        b.par = 0.3;
    }
    s.band[0].sub = 0.5;
    s.band[2].modo = 1;
    s.levantar = 12.0;
    s.clip = true;
    return s;
}

// Loud stereo material, then an exponential fade to 1e-30, then exact
// silence: the tail of a song followed by a pause. Returns the sample of
// channel c at time index i.
double signal(int c, long long i, double fs, double noise)
{
    const double t = (double) i / fs;
    if (t >= kLoudSeconds + kFadeSeconds)
        return 0.0;
    const double fade = t < kLoudSeconds ? 1.0 : std::pow(10.0, -5.0 * (t - kLoudSeconds));
    return fade * (0.5 * std::sin(2 * kPi * 110.0 * t + c) + 0.3 * std::sin(2 * kPi * 2500.0 * t) + 0.2 * noise);
}

// Processes the whole timeline in 48 kHz host blocks at the engine rate
// 48 kHz x factor and times each second of audio separately. Counters: the
// mean cost of one second of audio during the loud start and during the last
// seconds of silence, the most expensive second anywhere, and the ratios of
// the last and the worst to the start (1 = no slowdown). With ftz set the
// CPU flushes denormals as the plug-in's audio callback has it; without, the
// engine's own end-of-block flushing is all that protects it.
// Some CPUs handle denormals at almost full speed, so the timing alone can
// miss them; subnormal_out counts output samples in the denormal range
// (without ftz), which appear when a decaying state is left unflushed, and
// nonzero_out_last the output samples of the last seconds that are not
// exactly 0 (0 once every state has been flushed).
void DenormalFadeToSilence(benchmark::State& state)
{
    const int factor = (int) state.range(0);
    const bool ftz = state.range(1) != 0;
    const double fs = kHostRate * factor;
    const int n = kHostBlock * factor;
    const int blocksPerSecond = (int) (fs / n);

    std::vector<double> left((std::size_t) n), right((std::size_t) n);
    double* channels[2] { left.data(), right.data() };
    std::vector<double> best((std::size_t) kTotalSeconds, 1e300);
    long long subnormal = 0, nonzeroLast = 0;

    const unsigned savedCsr = _mm_getcsr();
    if (ftz)
        _mm_setcsr(savedCsr | 0x8040); // flush-to-zero and denormals-are-zero

    for (auto _ : state)
    {
        tx::Engine engine;
        engine.settings = everythingOn();
        engine.prepare(fs);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        long long pos = 0;
        for (int s = 0; s < kTotalSeconds; ++s)
        {
            // Only the engine is timed, block by block; making the signal is not.
            double ms = 0.0;
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                for (int i = 0; i < n; ++i, ++pos)
                {
                    left[(std::size_t) i] = signal(0, pos, fs, noise(rng));
                    right[(std::size_t) i] = signal(1, pos, fs, noise(rng));
                }
                const double start = threadMs();
                engine.process(channels, 2, n);
                benchmark::DoNotOptimize(left.data());
                benchmark::DoNotOptimize(right.data());
                ms += threadMs() - start;
                for (int i = 0; i < n; ++i)
                    for (const double y : { left[(std::size_t) i], right[(std::size_t) i] })
                    {
                        subnormal += std::fpclassify(y) == FP_SUBNORMAL;
                        nonzeroLast += s >= kTotalSeconds - kLastSeconds && y != 0.0;
                    }
            }
            // The fastest run of each second is the least disturbed by other load.
            best[(std::size_t) s] = std::min(best[(std::size_t) s], ms);
        }
    }
    _mm_setcsr(savedCsr);

    double first = 0.0, last = 0.0;
    for (int s = 0; s < kLoudSeconds; ++s)
        first += best[(std::size_t) s] / kLoudSeconds;
    for (int s = kTotalSeconds - kLastSeconds; s < kTotalSeconds; ++s)
        last += best[(std::size_t) s] / kLastSeconds;
    const double worst = *std::max_element(best.begin(), best.end());
    state.counters["loud_ms_per_s"] = first;
    state.counters["silence_ms_per_s"] = last;
    state.counters["worst_ms_per_s"] = worst;
    state.counters["last_to_first"] = last / first;
    state.counters["worst_to_first"] = worst / first;
    state.counters["subnormal_out"] = (double) subnormal / (double) state.iterations();
    state.counters["nonzero_out_last"] = (double) nonzeroLast / (double) state.iterations();
}

BENCHMARK(DenormalFadeToSilence)
    ->ArgsProduct({ { 1, 4 }, { 0, 1 } })
    ->ArgNames({ "factor", "ftz" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
