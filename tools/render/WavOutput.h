#pragma once

#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace render
{
// A WAV file that appears only when complete. Samples go to a hidden
// temporary file in the target's folder, which commit() renames over the
// target in one step. Until then the destructor removes the temporary file,
// and so do SIGINT, SIGTERM and SIGHUP, so no partial output is ever left.
class WavOutput
{
public:
    WavOutput() = default;
    ~WavOutput();
    WavOutput (const WavOutput&) = delete;
    WavOutput& operator= (const WavOutput&) = delete;

    // 24-bit integer, or 32-bit float when asFloat.
    std::optional<Failure> open (const juce::File& target, double sampleRate, int numChannels, bool asFloat);

    // Full scale is 1.0; integer output rounds to the nearest step and clips
    // to the format's range (counted in clippedSamples()).
    std::optional<Failure> write (const double* const* channels, int numSamples);

    std::optional<Failure> commit();

    std::int64_t clippedSamples() const noexcept { return clipped; }

private:
    void discard();
    Failure failure (const std::string& what) const;

    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    bool floatFormat = false;
    int channels = 0;
    std::int64_t written = 0, clipped = 0;
    std::vector<int> intData[2];
    std::vector<float> floatData[2];
};
} // namespace render
