// tolvex-render: renders audio files offline through the Tolvex processor.

#include "Failure.h"
#include "Jobs.h"
#include "Options.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "PresetChoice.h"
#include "Renderer.h"
#include "Summary.h"

#include <unistd.h>

#include <iostream>
#include <sstream>

namespace
{
int fail (const render::Failure& failure)
{
    std::cerr << "tolvex-render: " << failure.message << std::endl;
    return (int) failure.code;
}
} // namespace

int main (int argc, char** argv)
{
    render::Options options;
    if (auto failure = render::parseOptions (argc, argv, options))
        return fail (*failure);
    if (options.help)
    {
        std::cout << render::helpText();
        return 0;
    }

    // The processor owns a timer, which needs the message manager; no window
    // is ever opened, so no display is needed.
    juce::ScopedJuceInitialiser_GUI framework;
    TolvexAudioProcessor processor;

    if (options.listParams)
    {
        render::listParameters (processor, std::cout);
        return 0;
    }
    if (options.listPresets)
    {
        render::listPresets (std::cout);
        return 0;
    }

    // Which preset was taken is told once nothing else can fail before
    // rendering: a failed run prints nothing on stdout.
    std::ostringstream presetTaken;
    if (! options.preset.empty())
        if (auto failure = render::choosePreset (processor, options.preset, juce::File::getCurrentWorkingDirectory(), presetTaken))
            return fail (*failure);
    for (const auto& assignment : options.assignments)
        if (auto failure = render::assign (processor, assignment))
            return fail (*failure);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::vector<render::Job> jobs;
    if (auto failure = render::planJobs (options, formats, jobs))
        return fail (*failure);

    std::cout << presetTaken.str();
    render::Renderer renderer (processor, formats, options.floatOutput, ! options.quiet && ::isatty (STDERR_FILENO) != 0);
    for (const auto& job : jobs)
    {
        render::RenderReport report;
        if (auto failure = renderer.render (job, report))
            return fail (*failure);
        render::printSummary (std::cout, job, report);
    }
    return 0;
}
