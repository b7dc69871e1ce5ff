#pragma once

#include "Simd.h"

namespace tx
{

// Blocks of a FIR filter in float or double, for the true-peak detector's
// interpolators and the oversampler's half-band stages. Each output is summed
// tap by tap in the same order whatever the instruction set, so every level
// gives the same bits.
template <typename Sample>
struct FirKernels
{
    // out[t] = sum over k < numTaps of taps[k] in[t + k], for t < count.
    void (*direct)(const Sample* taps, int numTaps, const Sample* in, int count, Sample* out) noexcept;

    // A symmetric filter of 2 half taps given by its first half:
    // out[t] = sum over k < half of taps[k] (in[t + k] + in[t + 2 half - 1 - k]).
    void (*symmetric)(const Sample* taps, int half, const Sample* in, int count, Sample* out) noexcept;

    static const FirKernels& at(simd::Level level) noexcept;
};

extern template struct FirKernels<float>;
extern template struct FirKernels<double>;

} // namespace tx
