#pragma once

#include "Simd.h"

namespace tx
{

// Blocks of a short single-precision FIR filter, for the true-peak
// detector's interpolators. Each output is summed tap by tap in the same
// order whatever the instruction set, so every level gives the same bits.
struct FirKernels
{
    // out[t] = sum over k < numTaps of taps[k] in[t + k], for t < count.
    void (*direct)(const float* taps, int numTaps, const float* in, int count, float* out) noexcept;

    // A symmetric filter of 2 half taps given by its first half:
    // out[t] = sum over k < half of taps[k] (in[t + k] + in[t + 2 half - 1 - k]).
    void (*symmetric)(const float* taps, int half, const float* in, int count, float* out) noexcept;

    static const FirKernels& at(simd::Level level) noexcept;
};

} // namespace tx
