#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class TolvexAudioProcessor;

// A rotary slider that takes the mouse for a knob: a press with Shift makes
// the whole drag ten times finer, and a double-click types a value instead of
// resetting to the default.
class FineSlider : public juce::Slider
{
public:
    FineSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void()> onDoubleClick;

    static constexpr int kDragPixels = 250;
    static constexpr int kFineDragPixels = 2500;
};

// The rotary control of every continuous parameter: name, arc, body, pointer
// and value text, painted by the knob itself over a slider that takes the
// mouse, with a hidden box for typing a value.
class Knob : public juce::Component
{
public:
    using ValueText = std::function<juce::String (double)>;

    Knob (TolvexAudioProcessor& processor, const juce::String& parameterId, const char* nameEs, const char* nameEn,
          const juce::Colour& arcColour, ValueText valueText, const char* tipEs, const char* tipEn);
    ~Knob() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // A typed value, read as everywhere in the interface (ui::parseNum).
    static double parse (const juce::String& text);

    // Eleven dots around the arc, which shrinks to make room.
    bool ticks = false;

    FineSlider& slider() { return fine; }
    juce::TextEditor& valueEditor() { return editor; }

private:
    struct Arc
    {
        float cx, cy, r, thickness;
    };

    Arc arcGeometry() const;
    void startTyping();
    void commitTyped();
    void stopTyping();
    void paintTicks (juce::Graphics&, const Arc&) const;
    void paintArcs (juce::Graphics&, const Arc&, float valueAngle, float zeroAngle, bool hover) const;
    void paintBody (juce::Graphics&, const Arc&, float valueAngle, bool hover) const;

    FineSlider fine;
    juce::TextEditor editor;
    const char* nameEs;
    const char* nameEn;
    const juce::Colour& arcColour;
    ValueText valueText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool bipolar = false;
};
