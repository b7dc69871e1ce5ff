#pragma once

#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The 2^stages oversampler the processor runs, for two channels: maximum-
// quality equiripple half-band stages designed by the framework, whose
// latencies add up to a whole number of samples so that the dry path can be
// aligned. Its filters also set how far a clipped signal can overshoot the
// ceiling once it is back at the host rate.
inline std::vector<tx::HalfBandOversampler::StageDesign> oversamplerDesign (int stages)
{
    std::vector<tx::HalfBandOversampler::StageDesign> designs;
    for (int n = 0; n < stages; ++n)
    {
        // Single-precision figures: the designs stored states were made with.
        using Design = juce::dsp::FilterDesign<double>;
        const auto up = Design::designFIRLowpassHalfBandEquirippleMethod ((double) (n == 0 ? 0.05f : 0.10f),
                                                                          (double) (-90.0f + 10.0f * (float) n));
        const auto down = Design::designFIRLowpassHalfBandEquirippleMethod ((double) (n == 0 ? 0.06f : 0.12f),
                                                                            (double) (-75.0f + 10.0f * (float) n));
        designs.push_back ({ std::vector<double> (up->coefficients.begin(), up->coefficients.end()),
                             std::vector<double> (down->coefficients.begin(), down->coefficients.end()) });
    }
    return designs;
}

inline std::unique_ptr<tx::HalfBandOversampler> makeOversampler (int stages, int blockLength,
                                                                 tx::simd::Level level = tx::simd::available())
{
    auto os = std::make_unique<tx::HalfBandOversampler>();
    os->prepare (oversamplerDesign (stages), blockLength, level);
    return os;
}
