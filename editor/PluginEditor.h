#pragma once

#include "MainPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TolvexAudioProcessor;

// The plug-in window: resizable at a fixed aspect ratio, it scales the main
// panel as a whole and remembers its width for the next session.
class TolvexAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TolvexAudioProcessorEditor (TolvexAudioProcessor& processor);

    void resized() override;

    TolvexContent& content() { return panel; }

    static constexpr int kMinWidth = 750, kMaxWidth = 2000, kMinHeight = 504, kMaxHeight = 1344;

    // The height that keeps the panel's aspect ratio at a width, rounded to
    // the nearest whole pixel with halves to even.
    static int heightFor (int width);

private:
    TolvexAudioProcessor& processor;
    TolvexContent panel;
};
