#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's drawing style. It owns no colours: it reads the process-wide
// theme colours when asked, so a theme change shows after applyColours() and
// a repaint.
class TolvexLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~TolvexLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool drawAsHighlighted, bool drawAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool drawAsHighlighted, bool drawAsDown) override;
    juce::Font getPopupMenuFont() override;
    // The rotary controls paint themselves.
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Copies the current theme colours into the stock widgets' colour ids.
    void applyColours();
};

namespace ui
{
// The default sans-serif typeface in bold, and the default monospaced one, at
// a height in pixels. A new font each call.
juce::Font bold (float height);
juce::Font mono (float height);

// The emblem recoloured for the current theme: the small one's hole takes the
// background colour, the large one's the panel colour. Null if it cannot be
// parsed.
std::unique_ptr<juce::Drawable> loadEmblem (bool large);

// Width of the text laid out on one line in the font (its glyphs' bounds).
float textWidth (const juce::Font& font, const juce::String& label);

// A button's accent: its "accent" property when set, else the text colour.
juce::Colour accentOf (const juce::Component& button);
} // namespace ui
