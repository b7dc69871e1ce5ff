#pragma once

#include "PeakFollower.h"
#include "Simd.h"
#include "Svf.h"

#include <array>

namespace tx
{

// Synthesizes the octave below the low band: isolates the fundamental region,
// halves its frequency with a flip-flop that toggles once per period, gives
// the square wave the band's envelope and rounds it off into a sub tone.
class SubOctave
{
public:
    // instructions: the instruction set process() over a run takes.
    void prepare(double fs, simd::Level instructions = simd::available());

    // Silent generator: filters and envelopes cleared, sign +1, disarmed.
    void reset();

    // One sample. x: mono average of the low band in the L/R domain, already
    // times the INPUT gain; amount: smoothed SUB 0..1. Returns amount times the
    // sub tone, or exactly 0 while amount <= 0 (the generator then restarts
    // from a clean state when turned up again).
    double process(double x, double amount) noexcept;

    // process() of count samples: x and amount in, the results into out.
    void process(const double* x, const double* amount, int count, double* out) noexcept;

    // End of block: flushes filter states and envelopes in the denormal range.
    void flushDenormals() noexcept;

    // Whether silence in, with the SUB amount holding still, gives silence
    // out and leaves every state as it is.
    bool atRest(double amount) const noexcept;

private:
    double step(double x, double amount) noexcept;
    // step()'s steps: the fundamental region of input x, the square wave of
    // that region's value s, and the square wave's smoothing.
    double isolate(double x) noexcept;
    double square(double s) noexcept;
    double smooth(double q) noexcept;

    // process() of a run with SUB up all along, in a pipeline (see
    // SubOctave.cpp), compiled for each instruction set (the same bits).
    [[gnu::always_inline]] inline void sounding(const double* x, const double* amount, int count,
                                                double* out) noexcept;
    void soundingBaseline(const double* x, const double* amount, int count, double* out) noexcept;
    [[gnu::target("avx2,fma")]] void soundingAvx2(const double* x, const double* amount, int count,
                                                  double* out) noexcept;
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,fma")]] void
    soundingAvx512(const double* x, const double* amount, int count, double* out) noexcept;

    std::array<SvfMap<Pair>*, 6> filters() noexcept
    {
        return { &isolateHp, &isolateLp1, &isolateLp2, &smoothLp1, &smoothLp2, &smoothHp };
    }

    // The sections in direct form: their chains from one sample to the next
    // are short enough for the pipeline to keep pace.
    SvfMap<Pair> isolateHp;  // 25 Hz
    SvfMap<Pair> isolateLp1; // 120 Hz
    SvfMap<Pair> isolateLp2; // 120 Hz
    SvfMap<Pair> smoothLp1;  // 80 Hz
    SvfMap<Pair> smoothLp2;  // 80 Hz
    SvfMap<Pair> smoothHp;   // 15 Hz
    PeakFollower gate;     // E1: fast, sets the trigger threshold and the gate
    PeakFollower level;    // E2: slower, the square's amplitude
    bool armed = false;
    double sign = 1.0;
    bool running = false;
    simd::Level instructionSet = simd::Level::baseline; // the pipeline's
};

} // namespace tx
