#pragma once

#include "Failure.h"
#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace render
{
struct Job
{
    juce::File input;
    juce::File output;
};

// Pairs every input with its output and checks them all before anything is
// rendered: each input opens as a renderable file, each output's folder
// exists and is writable, no output is an input or another job's output.
std::optional<Failure> planJobs (const Options& options, juce::AudioFormatManager& formats, std::vector<Job>& jobs);
} // namespace render
