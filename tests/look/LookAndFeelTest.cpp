/*
 * Checks the plug-in's look-and-feel by drawing buttons, tooltips, a rotary slider, fonts and the
 * emblem into off-screen transparent images and comparing chosen pixels with the theme colours.
 * The look-and-feel copies the global `ui` colours into its colour IDs when `applyColours` runs,
 * so a test that switches theme applies the new colours first and then calls `applyColours` again.
 * `SetUp` resets to the factory theme before every test, because those globals outlive each test.
 * Most cases are tables run through GoogleTest value parameters, named by their `name` field.
 */
#include "LookAndFeel.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using juce::Colour;

using uitest::near;

class LookTest : public ::testing::Test
{
protected:
    // Order matters: the factory colours must be back in the `ui` globals before `applyColours`
    // copies them, or a theme left by an earlier test would leak into this one.
    void SetUp() override
    {
        ui::applyFactory();
        laf.applyColours();
    }

    // A button of the given size drawn by the look-and-feel into a transparent image.
    juce::Image drawButton (juce::TextButton& button, bool highlighted = false, bool down = false)
    {
        // Colour lookups made through the button resolve through its look-and-feel, so the button
        // is pointed at `laf` only while it is drawn and detached again before it is returned.
        button.setLookAndFeel (&laf);
        // The image starts cleared, so any pixel the look-and-feel does not touch has alpha 0; the
        // corner probe for "nothing outside the rectangle" depends on this.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        // An empty background colour is passed, and the expected fills come from the theme colours
        // alone, so the look-and-feel chooses the fill itself.
        laf.drawButtonBackground (g, button, {}, highlighted, down);
        laf.drawButtonText (g, button, highlighted, down);
        button.setLookAndFeel (nullptr);
        return image;
    }

    // The height is always 30, so the probes at y 15 sit on the vertical centre where the dot and
    // the text lie.
    static std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int w, bool on, bool enabled = true)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setSize (w, 30);
        button->setToggleState (on, juce::dontSendNotification);
        button->setEnabled (enabled);
        return button;
    }

    TolvexLookAndFeel laf;
};

// This is the fill expected for a toggled-on button: 20 % of the way from `panel2` toward the
// button's accent.
Colour tint (Colour accent) { return ui::panel2.interpolatedWith (accent, 0.2f); }

// Button background: fill at (90, 4), away from text and outline; the top edge
// row at (50, 1), where an outline would lie over the fill.
struct BackgroundCase
{
    const char* name;
    bool on, enabled, highlighted, down;
    // The colours are computed by plain function pointers rather than stored as values, so they
    // are read when the test runs, after `SetUp` has set the factory theme, and not when the
    // static table is built.
    Colour (*fill)();
    Colour (*edge)();
};

class ButtonBackground : public LookTest, public ::testing::WithParamInterface<BackgroundCase>
{
};

TEST_P (ButtonBackground, FillTintOutlineAndAlpha)
{
    const auto& c = GetParam();
    auto button = makeButton ("ON", 100, c.on, c.enabled);
    const auto image = drawButton (*button, c.highlighted, c.down);
    // The fill is compared with the default tolerance. The edge gets a tolerance of 5 because the
    // outline there is antialiased over the fill.
    EXPECT_TRUE (near (image.getPixelAt (90, 4), c.fill()));
    EXPECT_TRUE (near (image.getPixelAt (50, 1), c.edge(), 5));
    // Nothing outside the rounded rectangle: no border, no shadow.
    EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0);
}

// The off states expect the same colour at the fill and the edge, meaning no visible outline, and
// only brightness changes with highlight or press. The on states expect `ui::text` at 40 % alpha
// laid over the tint along the top edge. A disabled button halves the fill's alpha.
INSTANTIATE_TEST_SUITE_P (
    Table, ButtonBackground,
    ::testing::Values (
        BackgroundCase { "off", false, true, false, false, [] { return ui::panel2; }, [] { return ui::panel2; } },
        BackgroundCase { "off_highlighted", false, true, true, false, [] { return ui::panel2.brighter (0.06f); },
                         [] { return ui::panel2.brighter (0.06f); } },
        BackgroundCase { "off_down", false, true, true, true, [] { return ui::panel2.brighter (0.12f); },
                         [] { return ui::panel2.brighter (0.12f); } },
        BackgroundCase { "on", true, true, false, false, [] { return tint (ui::text); },
                         [] { return tint (ui::text).overlaidWith (ui::text.withAlpha (0.4f)); } },
        BackgroundCase { "on_down", true, true, false, true, [] { return tint (ui::text).brighter (0.12f); },
                         [] { return tint (ui::text).brighter (0.12f).overlaidWith (ui::text.withAlpha (0.4f)); } },
        BackgroundCase { "off_disabled", false, false, false, false, [] { return ui::panel2.withMultipliedAlpha (0.5f); },
                         [] { return ui::panel2.withMultipliedAlpha (0.5f); } },
        // The outline's alpha is set, not halved, on a disabled button.
        BackgroundCase { "on_disabled", true, false, false, false, [] { return tint (ui::text).withMultipliedAlpha (0.5f); },
                         [] { return tint (ui::text).withMultipliedAlpha (0.5f).overlaidWith (ui::text.withAlpha (0.4f)); } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (LookTest, AccentPropertyTintsOutlinesAndDots)
{
    // The `accent` property holds a colour string. It replaces `ui::text` both as the tint target
    // and as the outline colour.
    auto button = makeButton ("LOW", 100, true);
    button->getProperties().set ("accent", ui::band[0].toString());
    const auto image = drawButton (*button);
    EXPECT_TRUE (near (image.getPixelAt (90, 4), tint (ui::band[0])));
    EXPECT_TRUE (near (image.getPixelAt (50, 1), tint (ui::band[0]).overlaidWith (ui::band[0].withAlpha (0.4f)), 5));
}

// The dot sits 7 px left of the centred text, in the accent, on toggled-on
// buttons wider than 30 px.
TEST_F (LookTest, DotOnlyOnWideToggledOnButtons)
{
    // This derives the expected dot centre as half the width, minus half the text width, minus 7,
    // minus 0.5, rounded. For example, width 100 and a text width of 17 give 50 − 8.5 − 7 − 0.5 =
    // 34.
    auto dotCentre = [&] (juce::TextButton& b) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (laf.getTextButtonFont (b, 30), b.getButtonText(), 0, 0);
        return juce::roundToInt (b.getWidth() / 2.0f - glyphs.getBoundingBox (0, -1, true).getWidth() / 2.0f - 7.0f - 0.5f);
    };

    auto wide = makeButton ("ON", 100, true);
    auto image = drawButton (*wide);
    const int x = dotCentre (*wide);
    // A tolerance of 10 allows for the dot's antialiasing. Five pixels to the left lies outside
    // the dot, so only the tinted fill should show there.
    EXPECT_TRUE (near (image.getPixelAt (x, 15), ui::text, 10)) << "dot centre at x " << x;
    EXPECT_TRUE (near (image.getPixelAt (x - 5, 15), tint (ui::text)));

    // At the same x on a toggled-off button only the plain `panel2` fill should appear, with no
    // dot.
    auto off = makeButton ("ON", 100, false);
    image = drawButton (*off);
    EXPECT_TRUE (near (image.getPixelAt (x, 15), ui::panel2));

    // A 30-pixel button is not wider than 30, so no dot may appear anywhere in the columns 2 to 8
    // where one would sit.
    auto narrow = makeButton ("A", 30, true);
    image = drawButton (*narrow);
    for (int px = 2; px < 9; ++px)
        EXPECT_TRUE (near (image.getPixelAt (px, 15), tint (ui::text))) << px;
}

struct FontCase
{
    const char* text;
    float height;
};

class ButtonFont : public LookTest, public ::testing::WithParamInterface<FontCase>
{
};

TEST_P (ButtonFont, SymbolsAreLargerThanWords)
{
    // `fromUTF8` is needed because the table holds a multi-byte arrow symbol. The cases expect 16
    // for the single symbols "+", "?" and the arrow, and 11 for letters, "x2" and the empty
    // string, always bold.
    juce::TextButton button (juce::String::fromUTF8 (GetParam().text));
    const auto font = laf.getTextButtonFont (button, 100);
    EXPECT_FLOAT_EQ (font.getHeight(), GetParam().height);
    EXPECT_TRUE (font.isBold());
}

INSTANTIATE_TEST_SUITE_P (Table, ButtonFont,
                          ::testing::Values (FontCase { "A", 11.0f }, FontCase { "B", 11.0f }, FontCase { "Z", 11.0f },
                                             FontCase { "x2", 11.0f }, FontCase { "", 11.0f }, FontCase { "+", 16.0f },
                                             FontCase { "?", 16.0f }, FontCase { "↶", 16.0f }));

// Text colour: the button's own off colour, the theme text when highlighted or
// on; half alpha when disabled. Probed in the middle of a full-block glyph.
TEST_F (LookTest, TextColourFollowsStateAndEnablement)
{
    const auto block = juce::String::fromUTF8 ("\xe2\x96\x88");
    struct Case { bool on, enabled, highlighted; Colour expected; };
    for (const auto& c : { Case { false, true, false, ui::textDim }, Case { false, true, true, ui::text },
                           Case { true, true, false, ui::text }, Case { false, false, false, ui::textDim.withMultipliedAlpha (0.5f) } })
    {
        // The 30 × 30 button gets the block glyph, whose solid middle covers pixel (15, 15). That
        // pixel therefore carries the full text colour, with half alpha in the disabled case.
        auto button = makeButton (block, 30, c.on, c.enabled);
        button->setLookAndFeel (&laf);
        juce::Image image (juce::Image::ARGB, 30, 30, true);
        juce::Graphics g (image);
        laf.drawButtonText (g, *button, c.highlighted, false);
        button->setLookAndFeel (nullptr);
        EXPECT_TRUE (near (image.getPixelAt (15, 15), c.expected)) << c.on << c.enabled << c.highlighted;
    }
}

TEST_F (LookTest, ColourIdsFollowTheTheme)
{
    ui::applyColores (fam::tema::kTemasFamilia[5].colores()); // the light theme
    laf.applyColours();
    // Each colour ID is expected to equal the `ui` global it was copied from after the theme
    // switch, so a stale ID would still show the factory colour.
    const std::pair<int, Colour> expected[] = {
        { juce::TextButton::textColourOffId, ui::textDim },
        { juce::PopupMenu::backgroundColourId, ui::panel2 },
        { juce::PopupMenu::textColourId, ui::text },
        { juce::PopupMenu::highlightedBackgroundColourId, ui::band[1] },
        { juce::PopupMenu::highlightedTextColourId, ui::bg },
        { juce::TextEditor::backgroundColourId, ui::panel2 },
        { juce::TextEditor::textColourId, ui::text },
        { juce::TextEditor::outlineColourId, ui::panel2 },
        { juce::TextEditor::focusedOutlineColourId, ui::band[1] },
        { juce::CaretComponent::caretColourId, ui::text },
        { juce::AlertWindow::backgroundColourId, ui::panel },
        { juce::AlertWindow::textColourId, ui::text },
        { juce::AlertWindow::outlineColourId, ui::panel2 },
    };
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (laf.findColour (id), colour) << std::hex << id;
}

struct TipCase
{
    const char* name;
    int minWidth; // the tip text is made at least this wide on one line
    juce::Point<int> mouse;
    juce::Rectangle<int> parent;
};

class TooltipBounds : public LookTest, public ::testing::WithParamInterface<TipCase>
{
};

// The expected box is derived as follows. The width is the text width + 18, capped at 360 and at
// the parent width. The height is 27 plus 17 for each whole 340 px of text width, capped at the
// parent height. For w = 700 that gives min(718, 360) = 360 wide and 27 + 17 × 2 = 61 high.
TEST_P (TooltipBounds, WidthCappedOneLineMorePer340PixelsShiftedInside)
{
    const auto& c = GetParam();
    juce::String tip = "Hola";
    juce::GlyphArrangement glyphs;
    // The expected sizes are derived from the width measured at 13 px, the same size the
    // look-and-feel is checked against here.
    auto width = [&] {
        glyphs.clear();
        glyphs.addLineOfText (juce::Font (13.0f), tip, 0, 0);
        return (int) glyphs.getBoundingBox (0, -1, true).getWidth();
    };
    // Words are appended until the text reaches the case's minimum width; the "short" case keeps
    // just "Hola".
    while (width() < c.minWidth)
        tip << " mas texto";
    const int w = width();

    const auto bounds = laf.getTooltipBounds (tip, c.mouse, c.parent);
    EXPECT_EQ (bounds.getWidth(), std::min ({ w + 18, 360, c.parent.getWidth() }));
    EXPECT_EQ (bounds.getHeight(), std::min (27 + 17 * (w / 340), c.parent.getHeight()));
    EXPECT_TRUE (c.parent.contains (bounds));
    const auto unconstrained = c.mouse.translated (12, 18);
    // The box sits at the mouse offset by (12, 18) only when that box fits inside the parent.
    // Otherwise only containment is checked, as in the right-edge and bottom-edge cases.
    if (c.parent.contains (juce::Rectangle<int> (unconstrained.x, unconstrained.y, bounds.getWidth(), bounds.getHeight())))
    {
        EXPECT_EQ (bounds.getPosition(), unconstrained);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, TooltipBounds,
    ::testing::Values (TipCase { "short", 0, { 100, 100 }, { 0, 0, 1000, 700 } },
                       TipCase { "one_extra_line", 340, { 100, 100 }, { 0, 0, 1000, 700 } },
                       TipCase { "seven_hundred_px", 700, { 100, 100 }, { 0, 0, 1000, 700 } },
                       TipCase { "near_the_right_edge", 700, { 990, 100 }, { 0, 0, 1000, 700 } },
                       TipCase { "near_the_bottom_edge", 120, { 100, 695 }, { 0, 0, 1000, 700 } },
                       TipCase { "parent_smaller_than_tip", 700, { 10, 10 }, { 0, 0, 200, 40 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (LookTest, SevenHundredPixelTipIs360By61)
{
    juce::String tip;
    // The loop stops at the first width of 700 or more, which stays under 1020, so the whole-340
    // count is 2 and the height comes out as 61.
    while (juce::Font (13.0f).getStringWidthFloat (tip) < 700.0f)
        tip << "palabra ";
    const auto bounds = laf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
    EXPECT_EQ (bounds.getWidth(), 360);
    EXPECT_EQ (bounds.getHeight(), 61);
}

TEST_F (LookTest, RotarySliderDrawsNothing)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (60, 60);
    slider.setLookAndFeel (&laf);
    // The snapshot is taken with a cleared image, so counting pixels with non-zero alpha measures
    // exactly what the slider's painting drew.
    const auto mine = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    slider.setLookAndFeel (nullptr);
    juce::LookAndFeel_V4 stock;
    slider.setLookAndFeel (&stock);
    const auto stockImage = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    slider.setLookAndFeel (nullptr);

    auto drawnPixels = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0;
        return n;
    };
    EXPECT_EQ (drawnPixels (mine), 0);
    EXPECT_GT (drawnPixels (stockImage), 100); // the probe sees drawing when there is some
}

// The fonts every paint routine uses come from real typefaces on the machine.
TEST (Fonts, BoldAndMonoResolveToRealTypefaces)
{
    const auto bold = ui::bold (20.0f);
    const auto mono = ui::mono (20.0f);
    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    ASSERT_NE (mono.getTypefacePtr(), nullptr);
    EXPECT_TRUE (bold.getTypefacePtr()->getName().isNotEmpty());
    // A name beginning with '<' is one of the framework's generic placeholder names rather than a
    // resolved typeface.
    EXPECT_FALSE (bold.getTypefacePtr()->getName().startsWithChar ('<'));
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_TRUE (mono.getTypefacePtr()->getName().isNotEmpty());
    EXPECT_NE (mono.getTypefacePtr()->getName(), bold.getTypefacePtr()->getName());

    // Glyphs with real widths: monospaced digits and letters share one advance.
    EXPECT_GT (bold.getStringWidthFloat ("Tolvex"), 30.0f);
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("iiii"), mono.getStringWidthFloat ("WWWW"));
    EXPECT_GT (bold.getStringWidthFloat ("WWWW"), bold.getStringWidthFloat ("iiii") * 1.5f);

    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (bold);
        g.drawText ("Tolvex", 0, 0, 120, 30, juce::Justification::centred);
    }
    int inked = 0;
    // Only pixels above half alpha are counted, so faint antialiasing alone cannot reach 60; a
    // real glyph outline has to be drawn.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128;
    EXPECT_GT (inked, 60);
}

struct EmblemCase
{
    const char* name;
    bool large;
    int themeRow; // -1: factory
    juce::Point<int> hole, gold;
};

class Emblem : public LookTest, public ::testing::WithParamInterface<EmblemCase>
{
};

TEST_P (Emblem, HoleTakesTheSurfaceColourGoldStays)
{
    const auto& c = GetParam();
    // A row of −1 keeps the factory colours that `SetUp` set. Otherwise the theme is applied
    // before the emblem is loaded and drawn.
    if (c.themeRow >= 0)
        ui::applyColores (fam::tema::kTemasFamilia[(size_t) c.themeRow].colores());
    const auto drawable = ui::loadEmblem (c.large);
    ASSERT_NE (drawable, nullptr);

    juce::Image image (juce::Image::ARGB, 128, 128, true);
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 128.0f, 128.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    uitest::savePng (image, juce::String ("emblem_") + c.name);
    // The hole takes `panel` in the large emblem and `bg` in the small one, following the theme.
    // The gold pixel must stay the same fixed colour under every theme.
    EXPECT_TRUE (near (image.getPixelAt (c.hole.x, c.hole.y), c.large ? ui::panel : ui::bg, 1));
    EXPECT_TRUE (near (image.getPixelAt (c.gold.x, c.gold.y), Colour (0xffd7b579), 1));
}

INSTANTIATE_TEST_SUITE_P (Table, Emblem,
                          ::testing::Values (EmblemCase { "small_factory", false, -1, { 64, 84 }, { 64, 8 } },
                                             EmblemCase { "small_light", false, 5, { 64, 84 }, { 64, 8 } },
                                             EmblemCase { "large_factory", true, -1, { 36, 80 }, { 20, 64 } },
                                             EmblemCase { "large_ice", true, 2, { 36, 80 }, { 20, 64 } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// A strip of buttons and a tooltip in a dark and the light theme, to look at.
TEST_F (LookTest, SnapshotOfButtonsAndTooltip)
{
    for (const int row : { -1, 5 })
    {
        if (row >= 0)
            ui::applyColores (fam::tema::kTemasFamilia[(size_t) row].colores());
        else
            ui::applyFactory();
        // The look-and-feel's colour IDs are refreshed after each theme switch, or the strip would
        // be drawn in the previous theme's colours.
        laf.applyColours();

        juce::Component strip;
        strip.setSize (520, 100);
        strip.setLookAndFeel (&laf);
        juce::OwnedArray<juce::TextButton> buttons;
        const char* labels[] = { "LEVEL MATCH", "DELTA", "A", "B", "+", "x2", "LOW" };
        for (int i = 0; i < 7; ++i)
        {
            auto* b = buttons.add (new juce::TextButton (labels[i]));
            // Buttons 0, 2, 5 and 6 are toggled on and button 1 is disabled. Together with the
            // accent on button 6 and the symbol labels, the strip covers wide, narrow, disabled
            // and accented drawing.
            b->setToggleState (i == 0 || i == 2 || i == 5 || i == 6, juce::dontSendNotification);
            b->setEnabled (i != 1);
            if (i == 6)
                b->getProperties().set ("accent", ui::band[0].toString());
            strip.addAndMakeVisible (b);
        }
        buttons[0]->setBounds (10, 10, 110, 28);
        buttons[1]->setBounds (130, 10, 70, 28);
        buttons[2]->setBounds (210, 10, 28, 28);
        buttons[3]->setBounds (244, 10, 28, 28);
        buttons[4]->setBounds (282, 10, 28, 28);
        buttons[5]->setBounds (320, 10, 50, 28);
        buttons[6]->setBounds (380, 10, 60, 28);

        auto image = juce::Image (juce::Image::ARGB, 520, 100, true);
        {
            juce::Graphics g (image);
            g.fillAll (ui::panel);
            g.drawImageAt (strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f), 0, 0);
            const juce::String tip ("Gain before the bands: pushes everything into the curve.");
            const auto tipBounds = laf.getTooltipBounds (tip, { 10, 30 }, { 0, 0, 520, 100 });
            // The origin is moved and the clip reduced so that `drawTooltip`, which draws from (0,
            // 0) at the given size, lands inside the computed bounds and cannot spill outside
            // them.
            g.setOrigin (tipBounds.getPosition());
            g.reduceClipRegion (0, 0, tipBounds.getWidth(), tipBounds.getHeight());
            laf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        }
        strip.setLookAndFeel (nullptr);
        uitest::savePng (image, row < 0 ? "buttons_factory" : "buttons_light");
        // The bottom-right corner is clear of every button and of the tooltip placed near (22,
        // 48), so only the panel fill should remain there.
        EXPECT_EQ (image.getPixelAt (515, 95), ui::panel);
    }
}
} // namespace
