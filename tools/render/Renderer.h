#pragma once

#include "Failure.h"
#include "Jobs.h"
#include "SignalMeter.h"

#include <cstdint>
#include <optional>

class TolvexAudioProcessor;

namespace render
{
struct RenderReport
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t length = 0;  // samples per channel, the same in and out
    int quality = 0;          // oversampling index the processor ran at
    int latency = 0;          // samples trimmed from the start
    double renderSeconds = 0.0;
    Figures input {}, output {};
    std::int64_t clipped = 0; // samples clipped by 24-bit output
};

// Runs files through the processor as its host would, in 64-bit blocks, with
// the processor's parameters as they stand. The reported latency is trimmed
// from the start and the tail is flushed with silence, so the output has the
// input's length and lines up with it sample for sample.
class Renderer
{
public:
    Renderer (TolvexAudioProcessor& processor, juce::AudioFormatManager& formats, bool floatOutput, bool showProgress);

    std::optional<Failure> render (const Job& job, RenderReport& report);

private:
    TolvexAudioProcessor& processor;
    juce::AudioFormatManager& formats;
    bool floatOutput, showProgress;
};
} // namespace render
