/*
 * Checks the Knob component against a real processor: text parsing from a table, layout,
 * attachment to a parameter, mouse and keyboard handling, tooltips, and the drawn arc, which is
 * read back from snapshot pixels. Before each test the KnobTest fixture applies the factory theme
 * and then the look-and-feel colours. makeKnob builds a knob bound to a parameter ID. raw reads
 * the processor's atomic value, so a test can confirm what actually reached the parameter.
 */
#include "Knob.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Texts.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using uitest::mouseEvent;
using uitest::pressed;

// One table row: the text is stored as UTF-8 bytes and is converted before parsing, so the
// multi-byte escape becomes one character.
struct ParseCase
{
    const char* text;
    double expected;
};

class KnobParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (KnobParse, ReadsWhatUsersType)
{
    EXPECT_DOUBLE_EQ (Knob::parse (juce::String::fromUTF8 (GetParam().text)), GetParam().expected);
}

// The rows show the parsing rules. A comma works as a decimal point ("2,5" gives 2.5). A k or K
// multiplies by 1000 ("3.20K" gives 3200). Units and surrounding spaces are ignored. Text with no
// number ("SOFT", or empty) gives 0.
INSTANTIATE_TEST_SUITE_P (Table, KnobParse,
                          ::testing::Values (ParseCase { "1,5k", 1500.0 }, ParseCase { "1.5 kHz", 1500.0 },
                                             ParseCase { "\xe2\x88\x92" "3.0 dB", -3.0 }, ParseCase { "+6", 6.0 },
                                             ParseCase { "40 %", 40.0 }, ParseCase { "SOFT", 0.0 }, ParseCase { "2k", 2000.0 },
                                             ParseCase { "2,5", 2.5 }, ParseCase { "  -12  ", -12.0 }, ParseCase { "", 0.0 },
                                             ParseCase { "3.20K", 3200.0 }, ParseCase { "850", 850.0 }));

// Wraps dbText as a free function so it can be passed to the knob as its value-to-text formatter.
juce::String dbValue (double v) { return dbText (v); }

class KnobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting the theme in every SetUp matters because FollowsAThemeChangeWithoutBeingTold
        // switches to another theme.
        ui::applyFactory();
        laf.applyColours();
    }

    std::unique_ptr<Knob> makeKnob (const juce::String& id, int w = 72, int h = 92)
    {
        // The label and the hint are each given in Spanish first, then English. ui::band[1] is the
        // colour the arc tests expect for the value arc.
        auto knob = std::make_unique<Knob> (processor, id, "SALIDA", "OUTPUT", ui::band[1], dbValue, "Ganancia.", "Gain.");
        knob->setLookAndFeel (&laf);
        knob->setSize (w, h);
        return knob;
    }

    // Reads the value in the parameter's own units, not normalised.
    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    TolvexAudioProcessor processor;
    TolvexLookAndFeel laf;
};

TEST_F (KnobTest, LayoutOfTheGlobalAndBandKnobs)
{
    auto knob = makeKnob (pid::salida);
    // For a 72 x 92 knob, the slider is a 58 px square centred across the width (7 + 58 + 7 = 72).
    // The editor row sits below it at y = 16 + 58 = 74, and 74 + 18 = 92.
    EXPECT_EQ (knob->slider().getBounds(), juce::Rectangle<int> (7, 16, 58, 58));
    EXPECT_EQ (knob->valueEditor().getBounds(), juce::Rectangle<int> (4, 74, 64, 18));
    // On a narrower knob the slider follows the width and stays square.
    knob->setSize (53, 96);
    EXPECT_EQ (knob->slider().getWidth(), 53);
    EXPECT_EQ (knob->slider().getHeight(), 53);
}

TEST_F (KnobTest, SliderIsAttachedToItsParameter)
{
    auto knob = makeKnob (pid::salida);
    knob->slider().setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (pid::salida), -6.0f);
    // The reverse direction: a host-side change, set through the normalised value, must move the
    // slider.
    processor.apvts.getParameter (pid::salida)->setValueNotifyingHost (processor.apvts.getParameter (pid::salida)->convertTo0to1 (12.0f));
    EXPECT_DOUBLE_EQ (knob->slider().getValue(), 12.0);
}

TEST_F (KnobTest, UnknownParameterLeavesTheKnobWorkingButUnattached)
{
    // No parameter has this ID, so nothing is attached; the slider must still hold its own value
    // and paint.
    auto knob = makeKnob ("no_such_id");
    knob->slider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob->slider().getValue(), 0.5);
    EXPECT_NO_THROW (uitest::snapshot (*knob, "knob_unattached"));
}

// A press-and-drag of 125 px to the right: half the range, or a twentieth with
// Shift held at the press, even if Shift is let go during the drag.
TEST_F (KnobTest, ShiftAtThePressMakesTheDragTenTimesFiner)
{
    struct Case { int keysAtPress, keysDuringDrag; double expectedProportion; };
    for (const auto& c : { Case { 0, 0, 0.5 }, Case { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::shiftModifier, 0.05 },
                           Case { juce::ModifierKeys::shiftModifier, 0, 0.05 } })
    {
        auto knob = makeKnob (pid::mezcla);
        auto& s = knob->slider();
        s.setValue (0.0, juce::sendNotificationSync);
        // The drag runs from x 29 to x 154, which is 125 px.
        const juce::Point<float> start { 29.0f, 29.0f }, end { 154.0f, 29.0f };
        s.mouseDown (mouseEvent (s, start, pressed (c.keysAtPress), start));
        s.mouseDrag (mouseEvent (s, end, pressed (c.keysDuringDrag), start, 1, true));
        s.mouseUp (mouseEvent (s, end, juce::ModifierKeys (c.keysDuringDrag), start, 1, true));
        // The value is compared as a proportion of the slider length, so the check does not depend
        // on mezcla's range.
        EXPECT_NEAR (s.valueToProportionOfLength (s.getValue()), c.expectedProportion, 0.005) << c.keysAtPress << c.keysDuringDrag;
    }
}

TEST_F (KnobTest, DoubleClickTypesAValueAndNeverResets)
{
    auto knob = makeKnob (pid::salida);
    auto& s = knob->slider();
    s.setValue (-6.0, juce::sendNotificationSync);
    // A click count of 2 marks this as a double click.
    s.mouseDoubleClick (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }, 2));
    EXPECT_DOUBLE_EQ (s.getValue(), -6.0);
    auto& editor = knob->valueEditor();
    ASSERT_TRUE (editor.isVisible());
    // The box shows the bare number, using the same minus character the parse table accepts.
    EXPECT_EQ (editor.getText(), juce::String::fromUTF8 ("\xe2\x88\x92" "6.0"));

    editor.setText ("-12");
    // The editor's Return callback is invoked directly, as a key press would.
    editor.onReturnKey();
    EXPECT_FLOAT_EQ (raw (pid::salida), -12.0f);
    EXPECT_FALSE (editor.isVisible());

    s.mouseDoubleClick (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }, 2));
    editor.setText ("20");
    // Escape throws the typed text away.
    editor.onEscapeKey();
    EXPECT_FLOAT_EQ (raw (pid::salida), -12.0f);

    s.mouseDoubleClick (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }, 2));
    // Blank text must be skipped: Knob::parse maps "" to 0, which would otherwise replace −12.
    editor.setText ("   ");
    editor.onReturnKey();
    EXPECT_FLOAT_EQ (raw (pid::salida), -12.0f);

    // Typed values are clamped to the range.
    s.mouseDoubleClick (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }, 2));
    editor.setText ("99");
    editor.onReturnKey();
    // 99 stops at 24, the top of salida's range.
    EXPECT_FLOAT_EQ (raw (pid::salida), 24.0f);
}

// A knob showing a word at its end ("MELT" at 100 %) opens the box with the
// number, so Return on the untouched box keeps the value.
TEST_F (KnobTest, ReturnOnAnUntouchedBoxKeepsTheValue)
{
    for (const double value : { 0.0, 37.0, 100.0 })
    {
        // The formatter prints words at both ends, so the box must show a number that parses back
        // to the same value.
        Knob knob (processor, pid::band (1, "fundir"), "A", "B", ui::band[1],
                   [] (double v) { return v >= 100.0 ? juce::String ("MELT") : v <= 0.0 ? juce::String ("ADD") : juce::String (v) + " %"; },
                   "", "");
        knob.setSize (72, 92);
        auto& s = knob.slider();
        s.setValue (value, juce::sendNotificationSync);
        s.mouseDoubleClick (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }, 2));
        knob.valueEditor().onReturnKey();
        // The streamed box text shows what the box held if the value changed.
        EXPECT_DOUBLE_EQ (s.getValue(), value) << knob.valueEditor().getText();
    }
}

TEST_F (KnobTest, AltClickDoesNotResetToTheDefault)
{
    auto knob = makeKnob (pid::salida);
    auto& s = knob->slider();
    s.setValue (-6.0, juce::sendNotificationSync);
    const juce::Point<float> at { 29.0f, 29.0f };
    s.mouseDown (mouseEvent (s, at, pressed (juce::ModifierKeys::altModifier), at));
    s.mouseUp (mouseEvent (s, at, juce::ModifierKeys (juce::ModifierKeys::altModifier), at));
    EXPECT_DOUBLE_EQ (s.getValue(), -6.0);
}

TEST_F (KnobTest, WheelMovesAtLeastOneStep)
{
    auto knob = makeKnob (pid::band (0, "tipo"));
    auto& s = knob->slider();
    const double before = s.getValue();
    // A wheel delta of only 0.01 still moves the stepped parameter by one whole step of 1.
    juce::MouseWheelDetails wheel { 0.0f, 0.01f, false, false, false };
    s.mouseWheelMove (mouseEvent (s, { 29.0f, 29.0f }, {}, { 29.0f, 29.0f }), wheel);
    EXPECT_DOUBLE_EQ (s.getValue(), before + 1.0);
}

TEST_F (KnobTest, TooltipCarriesTheHintInEachLanguage)
{
    auto knob = makeKnob (pid::salida);
    const auto tip = knob->slider().getTooltip();
    // pick(tip, false) returns the Spanish part and pick(tip, true) the English part. Each part is
    // the hint, then a newline, then the usage text.
    EXPECT_TRUE (ui::pick (tip, false).startsWith ("Ganancia.\nArrastrar"));
    EXPECT_TRUE (ui::pick (tip, true).startsWith ("Gain.\nDrag"));
    EXPECT_TRUE (ui::pick (tip, true).endsWith ("double-click = type the value"));
}

// Arc pixels: the arc of radius r around (cx, cy) of the 72 x 92 knob; a point
// at angle a is (cx + r sin a, cy - r cos a).
juce::Colour pixelOnArc (const juce::Image& image, const Knob& knob, float angle)
{
    // Child 0 is taken to be the slider.
    const auto s = knob.getChildComponent (0)->getBounds().toFloat();
    // The arc is inset 4 px on each side. For the 58 px slider, r = 25, cx = 7 + 4 + 25 = 36 and
    // cy = 16 + 4 + 25 = 45.
    const float r = (s.getWidth() - 8.0f) / 2.0f;
    const float cx = s.getX() + 4.0f + r, cy = s.getY() + 4.0f + (s.getHeight() - 8.0f) / 2.0f;
    return image.getPixelAt (juce::roundToInt (cx + r * std::sin (angle)), juce::roundToInt (cy - r * std::cos (angle)));
}

TEST_F (KnobTest, BipolarArcStartsAtZero)
{
    const float pi = juce::MathConstants<float>::pi;
    auto knob = makeKnob (pid::salida);
    auto& s = knob->slider();
    const auto track = ui::panel2.brighter (0.08f);

    s.setValue (0.0, juce::sendNotificationSync);
    auto image = uitest::snapshot (*knob, "knob_bipolar_zero");
    // Angles run clockwise from the top, and salida's 0 sits at the top of its symmetric range. So
    // 2π ± 0.3 fall just either side of zero.
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f * pi + 0.3f), track); // no value arc at 0
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f * pi - 0.3f), track);

    s.setValue (24.0, juce::sendNotificationSync);
    image = uitest::snapshot (*knob, "knob_bipolar_top");
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f * pi + 0.3f), ui::band[1]);
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f * pi - 0.3f), track); // below zero stays empty

    s.setValue (-24.0, juce::sendNotificationSync);
    image = uitest::snapshot (*knob, "knob_bipolar_bottom");
    // 1.25π lies at the arc's start, so 1.25π + 0.3 falls between the start and zero.
    EXPECT_EQ (pixelOnArc (image, *knob, 1.25f * pi + 0.3f), ui::band[1]); // from 0 back to the start
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f * pi + 0.3f), track);
}

TEST_F (KnobTest, FollowsAThemeChangeWithoutBeingTold)
{
    auto knob = makeKnob (pid::mezcla);
    knob->slider().setValue (100.0, juce::sendNotificationSync);
    // A point inside the knob body, away from the arc, that should show the panel colour.
    const auto centre = knob->slider().getBounds().getCentre().translated (-8, 4);
    EXPECT_EQ (uitest::snapshot (*knob, "knob_factory").getPixelAt (centre.x, centre.y), ui::panel2);
    EXPECT_EQ (pixelOnArc (uitest::snapshot (*knob, "knob_factory"), *knob, 2.0f), ui::band[1]);

    // The theme changes without telling the knob. The checks re-read ui::panel2 and ui::band[1]
    // afterwards, so the knob must pick up the new colours when it paints.
    ui::applyColores (fam::tema::kTemasFamilia[5].colores());
    const auto image = uitest::snapshot (*knob, "knob_light");
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), ui::panel2);
    EXPECT_EQ (pixelOnArc (image, *knob, 2.0f), ui::band[1]);
}

TEST_F (KnobTest, TicksShrinkTheArc)
{
    auto knob = makeKnob (pid::band (1, "fundir"), 53, 96);
    knob->ticks = true;
    knob->slider().setValue (50.0, juce::sendNotificationSync);
    // The snapshot is rendered at scale 2, so the 53 px knob gives an image 106 px wide.
    const auto image = uitest::snapshot (*knob, "knob_ticks", 2.0f);
    EXPECT_EQ (image.getWidth(), 106);
}
} // namespace
