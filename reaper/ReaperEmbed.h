#pragma once

#include "ReaperVista.h"

#include <array>

class TolvexAudioProcessor;

// The plug-in in miniature inside REAPER's strips: the MIX knob, its only
// control, with its name and value, and three bars that estimate how hard each
// band works now, from the band settings and the measured band levels. Drawn
// in the editor's theme and language; the arrangement follows the panel's
// shape (thin strip, wide box, tall box) and grows evenly beyond its design
// size.
class ReaperEmbed : public fam::ReaperVista
{
public:
    // The arrangement of one panel in logical coordinates. A part with no
    // width or height is not drawn.
    struct Parts
    {
        int layout = strip;
        juce::Rectangle<float> knob; // also the knob's hit area
        juce::Rectangle<float> label;
        juce::Rectangle<float> value;
        std::array<juce::Rectangle<float>, 3> bars {};
        std::array<juce::Rectangle<float>, 3> barLabels {};
        bool compactLabel = false; // short label, smaller fonts
        bool narrowBars = false;   // short band names
        bool stacked = false;      // tall: texts centred
        bool bigKnob = false;      // tick dots, wider margins
        float scale = 1.0f;        // enlargement; fonts are multiplied by it
    };

    ReaperEmbed (juce::String pluginName, TolvexAudioProcessor* owner);

    static Parts partsFor (juce::Rectangle<float> bounds);

    // How hard a band works now, 0..1.
    float bandWork (int band) const;

    // MIX's read-out: a whole percentage, with " %" unless compact.
    static juce::String valueText (float mixPercent, bool compact);

    void draw (juce::Graphics&, juce::Rectangle<float> bounds) override;
    std::vector<Control> controls (juce::Rectangle<float> bounds) override;
    juce::String stateKey() override;

private:
    float raw (const juce::String& id) const;
    void drawKnob (juce::Graphics&, const Parts& parts, juce::Colour track) const;
    void drawTexts (juce::Graphics&, const Parts& parts) const;
    void drawBars (juce::Graphics&, const Parts& parts, juce::Colour track) const;

    TolvexAudioProcessor* processor;
};
