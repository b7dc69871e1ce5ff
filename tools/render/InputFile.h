#pragma once

#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace render
{
// Opens an audio file the processor can render: a registered format, mono or
// stereo, at a rate the processor accepts. The failure says which of these
// does not hold.
std::optional<Failure> openInput (juce::AudioFormatManager& formats, const juce::File& file,
                                  std::unique_ptr<juce::AudioFormatReader>& reader);

// Reads numSamples frames from start into the first channels of `out` as
// doubles, full scale 1.0, without the rounding a float conversion adds.
bool readFrames (juce::AudioFormatReader& reader, std::int64_t start, int numSamples,
                 double* const* out, std::vector<int> (&scratch)[2]);
} // namespace render
