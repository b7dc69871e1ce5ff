#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The 2^stages oversampler the processor runs, for two channels: the
// framework's maximum-quality equiripple stages, but with integer latency so
// that the dry path can be aligned. Its filters also set how far a clipped
// signal can overshoot the ceiling once it is back at the host rate.
inline std::unique_ptr<juce::dsp::Oversampling<double>> makeOversampler (int stages, int blockLength)
{
    auto os = std::make_unique<juce::dsp::Oversampling<double>> (2);
    for (int n = 0; n < stages; ++n)
        os->addOversamplingStage (juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple,
                                  n == 0 ? 0.05f : 0.10f, -90.0f + 10.0f * (float) n,
                                  n == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) n);
    os->setUsingIntegerLatency (true);
    os->initProcessing ((size_t) blockLength);
    return os;
}
