// libFuzzer target: every input is handed to setStateInformation of one
// long-lived processor, as a host restoring a damaged project would. Beyond
// memory errors (AddressSanitizer) and hangs it traps when a restore leaves a
// parameter outside its range or not finite, an editor size outside
// 0..20000, or when a state the plug-in saved does not restore to the same
// values.
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
std::vector<float> rawValues (TolvexAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const float v = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (v) || v < range.start || v > range.end)
            __builtin_trap();
        values.push_back (v);
    }
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the framework's own shutdown list is a function-local
    // static created after these, so an orderly exit would tear it down first.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new TolvexAudioProcessor();
    (void) framework;

    processor.setStateInformation (data, (int) std::min (size, (std::size_t) INT_MAX));
    rawValues (processor);
    for (const int side : { processor.uiW.load(), processor.uiH.load() })
        if (side < 0 || side > 20000)
            __builtin_trap();

    // A state the plug-in wrote restores to the values it was written from.
    // The first save is not compared with the values the input loaded: the
    // framework accepts an element with a repeated attribute, reads the first
    // copy and writes the last.
    auto saveAndRestore = [] {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        return rawValues (processor);
    };
    const auto normalised = saveAndRestore();
    if (saveAndRestore() != normalised)
        __builtin_trap();
    return 0;
}
