/*
 * Draws the editor's buttons, popup menus and tooltips in the theme colours, with small font,
 * text-width, accent and emblem helpers that the drawing code shares. Each paint reads the theme
 * values directly, while applyColours pushes them into the stock widgets' colour ids. Buttons take
 * their accent from a component property, tint when toggled and mark the toggled state with a dot
 * beside the label. Tooltip bounds are derived from the measured width of the text in the same
 * font drawTooltip uses.
 */
#include "LookAndFeel.h"

#include "GuardedXml.h"
#include "Resources.h"
#include "Theme.h"

#include <cwctype>

namespace
{
constexpr float kCornerRadius = 5.0f;
constexpr float kTooltipHeight = 13.0f;

// Shared by getTooltipBounds and drawTooltip, so the measured width matches the drawn text.
juce::Font tooltipFont() { return juce::Font (kTooltipHeight); }

float enabledAlpha (const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.5f; }
} // namespace

namespace ui
{
juce::Font bold (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", height);
}

juce::Font mono (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", height);
}

float textWidth (const juce::Font& font, const juce::String& label)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, label, 0.0f, 0.0f);
    // Start 0 and count -1 take every glyph, and true counts trailing whitespace, so spaces widen
    // the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Colour accentOf (const juce::Component& button)
{
    const auto& accent = button.getProperties()["accent"];
    // A missing or non-string property falls back to the text colour; a string is parsed by
    // juce::Colour::fromString.
    return accent.isString() ? juce::Colour::fromString (accent.toString()) : ui::text;
}

std::unique_ptr<juce::Drawable> loadEmblem (bool large)
{
    const char* name = large ? "emblema_principal_svg" : "emblema_pequeno_svg";
    // Each SVG carries a fixed placeholder colour that is replaced, exactly as written, by the
    // surface colour as lowercase RRGGBB without alpha; text that doesn't match keeps the
    // placeholder.
    const char* placeholder = large ? "#1e1215" : "#140b0d";
    const auto surface = large ? ui::panel : ui::bg;

    int size = 0;
    const char* data = resources::find (name, size);
    // A missing resource yields null as well.
    if (data == nullptr)
        return nullptr;
    const auto svg = juce::String::fromUTF8 (data, size)
                         .replace (placeholder, "#" + surface.toDisplayString (false).toLowerCase())
                         .toStdString();
    const auto xml = fam::parseGuardedXml (svg);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
} // namespace ui

void TolvexLookAndFeel::applyColours()
{
    setColour (juce::TextButton::textColourOffId, ui::textDim);
    setColour (juce::PopupMenu::backgroundColourId, ui::panel2);
    setColour (juce::PopupMenu::textColourId, ui::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, ui::band[1]);
    setColour (juce::PopupMenu::highlightedTextColourId, ui::bg);
    setColour (juce::TextEditor::backgroundColourId, ui::panel2);
    setColour (juce::TextEditor::textColourId, ui::text);
    // Same as the background, so an editor shows no border until focused.
    setColour (juce::TextEditor::outlineColourId, ui::panel2);
    setColour (juce::TextEditor::focusedOutlineColourId, ui::band[1]);
    setColour (juce::CaretComponent::caretColourId, ui::text);
    setColour (juce::AlertWindow::backgroundColourId, ui::panel);
    setColour (juce::AlertWindow::textColourId, ui::text);
    setColour (juce::AlertWindow::outlineColourId, ui::panel2);
}

void TolvexLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool drawAsHighlighted, bool drawAsDown)
{
    const auto accent = ui::accentOf (button);
    const bool on = button.getToggleState();

    // The passed background colour is ignored; toggled buttons move 20% toward their accent, and
    // pressing brightens more than hovering.
    auto base = on ? ui::panel2.interpolatedWith (accent, 0.2f) : ui::panel2;
    if (drawAsDown)
        base = base.brighter (0.12f);
    else if (drawAsHighlighted)
        base = base.brighter (0.06f);

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (base.withMultipliedAlpha (enabledAlpha (button)));
    // jmax keeps the sizes from going negative on buttons under two pixels.
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), kCornerRadius);

    if (on)
    {
        g.setColour (accent.withAlpha (0.4f));
        // The 1-pixel stroke centred 1.5 pixels in has its outer edge on the fill's edge.
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), kCornerRadius, 1.0f);
    }
}

juce::Font TolvexLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    const auto text = button.getButtonText();
    // A one-character label that is not a letter gets the larger 16-pixel font.
    const bool symbol = text.length() == 1 && ! std::iswalpha ((wint_t) text[0]);
    return ui::bold (symbol ? 16.0f : 11.0f);
}

void TolvexLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool drawAsHighlighted, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const bool on = button.getToggleState();
    // Going through findColour lets a per-button colour override the textDim set in applyColours.
    const auto colour = drawAsHighlighted || on ? ui::text : button.findColour (juce::TextButton::textColourOffId);

    g.setFont (font);
    g.setColour (colour.withMultipliedAlpha (enabledAlpha (button)));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);

    if (on && button.getWidth() > 30)
    {
        constexpr float diameter = 5.0f;
        // 7 pixels left of the centred label's left edge: a 100-pixel button with 40-pixel text
        // gives cx = 50 - 20 - 7 = 23.
        const float cx = (float) button.getWidth() / 2.0f - ui::textWidth (font, button.getButtonText()) / 2.0f - 7.0f;
        const float cy = (float) button.getHeight() / 2.0f;
        g.setColour (ui::accentOf (button));
        g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
    }
}

juce::Font TolvexLookAndFeel::getPopupMenuFont() { return ui::bold (13.0f); }

juce::Rectangle<int> TolvexLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const int width = (int) ui::textWidth (tooltipFont(), tipText);
    const int tipW = juce::jmin (width + 18, 360);
    // One extra 17-pixel line per 340 pixels of text: 700 pixels gives 360 by 27 + 34 = 61.
    const int tipH = 27 + 17 * (width / 340);
    return juce::Rectangle<int> (screenPos.x + 12, screenPos.y + 18, tipW, tipH).constrainedWithin (parentArea);
}

void TolvexLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (ui::panel2);
    g.setColour (ui::text);
    g.setFont (tooltipFont());
    // Margins of 8 and 4 pixels match the padding above; the text is fitted into at most four
    // lines.
    g.drawFittedText (text, 8, 4, juce::jmax (0, width - 16), juce::jmax (0, height - 8),
                      juce::Justification::centredLeft, 4);
}
