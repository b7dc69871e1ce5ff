#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <memory>

namespace testsupport
{
// Sets a parameter by its value in its own units, as a host would through
// the parameter object.
inline void setParam (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getParam (TolvexAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// A processor with the given layout, prepared at the given rate and block length.
inline std::unique_ptr<TolvexAudioProcessor> makePrepared (double rate, int block, int channels = 2)
{
    auto p = std::make_unique<TolvexAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    TolvexAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

template <typename Sample>
void fillSine (juce::AudioBuffer<Sample>& b, double freq, double rate, double amp, int offset = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, (Sample) (amp * std::sin (2.0 * juce::MathConstants<double>::pi * freq * (i + offset) / rate + 0.3 * ch)));
}
} // namespace testsupport
