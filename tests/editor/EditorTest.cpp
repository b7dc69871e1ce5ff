/*
 * Tests the plugin editor's window sizing and the main panel's layout, shortcuts, undo steps,
 * readout, meters, A/B compare, language and theme. The EditorSize tests construct a processor,
 * set its stored uiW/uiH, and check that the editor clamps the size, keeps the panel at 1000 x 672
 * through a scale transform, and writes the size back. PanelTest builds one processor and one
 * panel on it, and each test drives the panel through clicks, key presses, refresh() ticks or the
 * message loop. The language and theme are global ui state, so tests that change them set them
 * back before they end.
 */
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using uitest::mouseEvent;
using uitest::pressed;

// One table row: the width and height stored in the processor before the editor is built, and the
// size the editor must open at.
struct SizeCase
{
    int storedW, storedH, expectedW, expectedH;
};

class EditorSize : public ::testing::TestWithParam<SizeCase>
{
};

// Only the stored width decides; the height follows the 1000:672 ratio.
TEST_P (EditorSize, OpensAtTheStoredWidthWithinLimits)
{
    TolvexAudioProcessor processor;
    processor.uiW = GetParam().storedW;
    processor.uiH = GetParam().storedH;
    // The editor reads uiW/uiH while it is being constructed, so they must be set before this
    // line.
    TolvexAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), GetParam().expectedW);
    EXPECT_EQ (editor.getHeight(), GetParam().expectedH);
    // The panel itself never resizes; only its transform changes with the window.
    EXPECT_EQ (editor.content().getBounds(), juce::Rectangle<int> (0, 0, 1000, 672));
    // The editor writes back the width it settled on, so a rejected stored width is replaced by
    // 1000.
    EXPECT_EQ (processor.uiW.load(), GetParam().expectedW);
}

// Widths from 750 to 2000 are kept (700 and 2001 fall back to 1000 x 672), and the height comes
// from the width: 1500 gives 1500 * 672 / 1000 = 1008 and 1234 gives 829.248, rounded to 829. A
// stored height of 0 still selects the default, as {1500, 0} shows.
INSTANTIATE_TEST_SUITE_P (Table, EditorSize,
                          ::testing::Values (SizeCase { 0, 0, 1000, 672 }, SizeCase { 1500, 10, 1500, 1008 },
                                             SizeCase { 1500, 0, 1000, 672 }, SizeCase { 700, 470, 1000, 672 },
                                             SizeCase { 2000, 1344, 2000, 1344 }, SizeCase { 2001, 1345, 1000, 672 },
                                             SizeCase { 750, 504, 750, 504 }, SizeCase { 1234, 829, 1234, 829 }));

// heightFor(w) is w * 672 / 1000 rounded to a whole pixel.
TEST (EditorSize, HeightRoundsHalvesToEven)
{
    // 1000 x 672 / 1000: 1250 -> 840 exactly; 1125 -> 756; 1001 -> 672.672 -> 673; 1375 -> 924
    EXPECT_EQ (TolvexAudioProcessorEditor::heightFor (1250), 840);
    // 1001 * 672 = 672672, which is 672.672 and rounds up to 673.
    EXPECT_EQ (TolvexAudioProcessorEditor::heightFor (1001), 673);
    // 1999 * 672 = 1343328, which is 1343.328 and rounds down to 1343.
    EXPECT_EQ (TolvexAudioProcessorEditor::heightFor (1999), 1343);
    // 1000 * 672 / 1000 with a remainder of exactly one half: w = 125 * k + 62.5 never occurs
    // for whole widths, but 1000 * x / 1000 halves do at w where w * 672 % 1000 == 500.
    for (int w = 750; w <= 2000; ++w)
    {
        if (w * 672 % 1000 == 500)
        {
            EXPECT_EQ (TolvexAudioProcessorEditor::heightFor (w) % 2, 0) << w;
        }
    }
}

// A 1500-wide window gives a scale of 1500 / 1000 = 1.5 on the fixed 1000 x 672 panel, and the
// processor stores the new size for the next editor.
TEST (EditorSize, ResizingScalesThePanelAndIsRemembered)
{
    TolvexAudioProcessor processor;
    TolvexAudioProcessorEditor editor (processor);
    editor.setSize (1500, 1008);
    EXPECT_EQ (editor.content().getBounds(), juce::Rectangle<int> (0, 0, 1000, 672));
    EXPECT_EQ (editor.content().getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (processor.uiW.load(), 1500);
    EXPECT_EQ (processor.uiH.load(), 1008);
}

class PanelTest : public ::testing::Test
{
protected:
    // The language is global and other tests switch it, so each test starts in English.
    void SetUp() override { ui::setLangEn (true); }

    // Reads the parameter's plain value rather than the normalised one: for pid::mezcla,
    // normalised 0.25 reads 25 and 0.5 reads 50.
    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // What the parameter tree's own timer does a moment after a change.
    void flushToTree() { processor.apvts.copyState(); }

    // Declared before panel so it is constructed first and destroyed last, since the panel is
    // built on it.
    TolvexAudioProcessor processor;
    TolvexContent panel { processor };
};

TEST_F (PanelTest, LayoutOfTheMainPanel)
{
    using R = juce::Rectangle<int>;
    // Bounds are in the panel's own 1000 x 672 coordinates, which do not change with the window
    // scale.
    const std::pair<juce::Component*, R> expected[] = {
        { &panel.qualityButton (0), R (492, 14, 28, 22) }, { &panel.qualityButton (1), R (523, 14, 28, 22) },
        { &panel.qualityButton (2), R (554, 14, 28, 22) }, { &panel.switchButton (pid::fase), R (596, 14, 118, 22) },
        { &panel.presetsButton(), R (724, 14, 120, 22) },
        { &panel.switchButton (pid::bypass), R (852, 14, 70, 22) }, { &panel.languageButton(), R (930, 14, 30, 22) },
        { &panel.tipsButton(), R (964, 14, 22, 22) }, { &panel.spectrumView(), R (14, 52, 972, 256) },
        { &panel.bandPanel (0), R (14, 318, 236, 308) }, { &panel.bandPanel (1), R (258, 318, 236, 308) },
        { &panel.bandPanel (2), R (502, 318, 236, 308) }, { &panel.globalKnob (0), R (758, 356, 72, 92) },
        { &panel.globalKnob (1), R (830, 356, 72, 92) }, { &panel.globalKnob (2), R (902, 356, 72, 92) },
        { &panel.globalKnob (3), R (758, 450, 72, 92) }, { &panel.globalKnob (4), R (830, 450, 72, 92) },
        { &panel.globalKnob (5), R (902, 450, 72, 92) }, { &panel.switchButton (pid::clip), R (840, 544, 52, 20) },
        { &panel.meter (false), R (758, 570, 216, 14) }, { &panel.meter (true), R (758, 588, 216, 14) },
        { &panel.undoButton(), R (14, 638, 26, 22) }, { &panel.redoButton(), R (44, 638, 26, 22) },
        { &panel.compareButton (0), R (86, 638, 26, 22) }, { &panel.compareButton (1), R (116, 638, 26, 22) },
        { &panel.switchButton (pid::match), R (158, 638, 100, 22) }, { &panel.switchButton (pid::delta), R (262, 638, 64, 22) },
    };
    // On failure, the message gives the component's name and its actual bounds.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();
    EXPECT_EQ (panel.tipsButton().getName(), "tips");
}

TEST_F (PanelTest, UndoAndRedoShortcuts)
{
    auto* mix = processor.apvts.getParameter (pid::mezcla);
    // The change to 0.25 becomes its own transaction. flushToTree() records it while that
    // transaction is open, and the next transaction closes it, so one undo reverts exactly this
    // change.
    processor.undo.beginNewTransaction();
    mix->setValueNotifyingHost (0.25f);
    flushToTree();
    processor.undo.beginNewTransaction();

    struct Case { int key; int mods; bool handled; float mixAfter; };
    // The rows run in order and each depends on the one before. Plain Z is ignored (25). Ctrl+Z
    // undoes to the default 100, Ctrl+Shift+Z redoes to 25, Ctrl+Z undoes again, Ctrl+Y redoes to
    // 25, and Ctrl+X is not handled.
    const Case cases[] = {
        { 'Z', 0, false, 25.0f },
        { 'Z', juce::ModifierKeys::ctrlModifier, true, 100.0f },
        { 'Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, true, 25.0f },
        { 'Z', juce::ModifierKeys::ctrlModifier, true, 100.0f },
        { 'Y', juce::ModifierKeys::ctrlModifier, true, 25.0f },
        { 'X', juce::ModifierKeys::ctrlModifier, false, 25.0f },
    };
    for (const auto& c : cases)
    {
        // The key press carries no text character, so only the key code and modifiers matter.
        EXPECT_EQ (panel.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.handled) << (char) c.key << c.mods;
        EXPECT_FLOAT_EQ (raw (pid::mezcla), c.mixAfter) << (char) c.key << c.mods;
    }
}

// Every press anywhere in the panel starts a new undo step, so each drag is one.
TEST_F (PanelTest, EachPressIsOneUndoStep)
{
    // Simulates one full gesture on a knob's slider: press at (20, 20), intermediate drags, a
    // final drag to the end point, then release.
    auto drag = [&] (Knob& knob, float dx) {
        auto& s = knob.slider();
        const juce::Point<float> a { 20.0f, 20.0f }, b { 20.0f + dx, 20.0f };
        s.mouseDown (mouseEvent (s, a, pressed(), a));
        panel.mouseDown (mouseEvent (s, a, pressed(), a)); // the panel listens to all its children
        // For dx = 60 this sends drags at x = 1, 11, ..., 51. For a negative dx the loop does not
        // run, so only the final drag moves the knob.
        for (float x = 1.0f; x <= dx; x += 10.0f)
            s.mouseDrag (mouseEvent (s, a.translated (x, 0.0f), pressed(), a, 1, true));
        s.mouseDrag (mouseEvent (s, b, pressed(), a, 1, true));
        s.mouseUp (mouseEvent (s, b, {}, a, 1, true));
    };
    const float mixBefore = raw (pid::mezcla), outBefore = raw (pid::salida);
    drag (panel.globalKnob (1), -60.0f);
    drag (panel.globalKnob (2), 60.0f);
    flushToTree();
    const float mixAfter = raw (pid::mezcla), outAfter = raw (pid::salida);
    ASSERT_NE (mixAfter, mixBefore);
    ASSERT_NE (outAfter, outBefore);

    // The first undo restores only pid::salida, the last knob dragged. This shows each press
    // opened its own transaction rather than both drags sharing one.
    processor.undo.undo();
    EXPECT_FLOAT_EQ (raw (pid::salida), outBefore);
    EXPECT_FLOAT_EQ (raw (pid::mezcla), mixAfter);
    processor.undo.undo();
    EXPECT_FLOAT_EQ (raw (pid::mezcla), mixBefore);
}

TEST_F (PanelTest, ReadoutLine)
{
    // This string is the minus sign the readout uses in front of negative values.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    EXPECT_EQ (panel.readoutText(), "TP " + minus + juce::String::fromUTF8 ("\xe2\x88\x9e") + "  LAT " + juce::String (processor.getLatencySamples()));

    processor.outTruePeakDb = -0.4f;
    processor.matchGainDb = -2.0f;
    // The MATCH part of the readout appears only when the pid::match switch is on, and it shows
    // matchGainDb with one decimal.
    processor.apvts.getParameter (pid::match)->setValueNotifyingHost (1.0f);
    panel.refresh();
    EXPECT_EQ (panel.readoutText(), "TP " + minus + "0.4  LAT " + juce::String (processor.getLatencySamples()) + "  MATCH " + minus + "2.0");
}

// A true peak holds for 30 ticks, then falls 1 dB a tick.
TEST_F (PanelTest, TruePeakHoldsThenFalls)
{
    processor.outTruePeakDb = 0.3f;
    // refresh() takes the processor's true peak and resets it to -100, so the panel consumes each
    // value once.
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.shownTruePeak(), 0.3f);
    EXPECT_FLOAT_EQ (processor.outTruePeakDb.load(), -100.0f);
    for (int tick = 0; tick < 30; ++tick)
        panel.refresh();
    EXPECT_FLOAT_EQ (panel.shownTruePeak(), 0.3f);
    // Tick 31 after the capture ends the hold: 0.3 - 1 = -0.7.
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.shownTruePeak(), -0.7f);
}

// The panel moves on the processor's own tick, with no call from outside,
// and keeps moving when another panel on the same processor closes.
TEST_F (PanelTest, MovesOnTheProcessorsTickWhileAnotherCloses)
{
    auto second = std::make_unique<TolvexContent> (processor);
    processor.outTruePeakDb = 0.3f;
    // Runs the message loop for 150 ms so the processor's own timer ticks both panels.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    // Taking the peak resets it to -100, so only one of the two panels can have received 0.3.
    EXPECT_FLOAT_EQ (std::max (panel.shownTruePeak(), second->shownTruePeak()), 0.3f); // the first to tick took it
    EXPECT_FLOAT_EQ (processor.outTruePeakDb.load(), -100.0f);

    // Closing the second panel must leave the first one on the processor's tick.
    second.reset();
    processor.outTruePeakDb = 0.6f;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ (panel.shownTruePeak(), 0.6f);
}

// The true peak is measured while any panel shows it, and only then.
TEST_F (PanelTest, TruePeakIsMeasuredWhileAPanelShowsIt)
{
    // The fixture's panel is open, so the true peak is measured. With two panels it still is, and
    // closing one leaves the other keeping it on.
    EXPECT_TRUE (processor.truePeakRead());
    auto second = std::make_unique<TolvexContent> (processor);
    EXPECT_TRUE (processor.truePeakRead());
    second.reset();
    EXPECT_TRUE (processor.truePeakRead());

    TolvexAudioProcessor alone;
    EXPECT_FALSE (alone.truePeakRead());
    {
        // The scope ties measurement to this panel's lifetime: it is on while the panel exists and
        // off again after it is destroyed.
        const TolvexContent shown { alone };
        EXPECT_TRUE (alone.truePeakRead());
    }
    EXPECT_FALSE (alone.truePeakRead());
}

TEST_F (PanelTest, CompareButtonsAndHistory)
{
    processor.apvts.getParameter (pid::mezcla)->setValueNotifyingHost (0.5f);
    panel.compareButton (1).triggerClick();
    // triggerClick() delivers the click asynchronously, so the message loop runs briefly before
    // the state is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (panel.compareButton (1).getToggleState());
    EXPECT_FALSE (panel.compareButton (0).getToggleState());
    // Right after switching to B, both undo and redo are disabled.
    EXPECT_FALSE (panel.undoButton().isEnabled());
    EXPECT_FALSE (panel.redoButton().isEnabled());
    EXPECT_FLOAT_EQ (raw (pid::mezcla), 50.0f); // B starts as A
}

TEST_F (PanelTest, QualityButtonIsOneGesture)
{
    // The quality buttons act as a radio group: button 2 sets pid::calidad to 2 and clears the
    // others.
    panel.qualityButton (2).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FLOAT_EQ (raw (pid::calidad), 2.0f);
    EXPECT_TRUE (panel.qualityButton (2).getToggleState());
    EXPECT_FALSE (panel.qualityButton (1).getToggleState());
}

// The phase switch sets "fase" in one undoable step and names itself in
// the interface language; its tooltip gives the latency it costs.
TEST_F (PanelTest, PhaseSwitchSetsTheCrossoverPhase)
{
    auto& phase = panel.switchButton (pid::fase);
    EXPECT_EQ (phase.getButtonText(), "LINEAR PHASE");
    EXPECT_FALSE (phase.getToggleState());
    EXPECT_TRUE (phase.getTooltip().contains ("5120"));

    processor.undo.beginNewTransaction();
    phase.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FLOAT_EQ (raw (pid::fase), 1.0f);
    EXPECT_TRUE (phase.getToggleState());
    flushToTree();
    processor.undo.beginNewTransaction();
    EXPECT_TRUE (processor.undo.undo());
    EXPECT_FLOAT_EQ (raw (pid::fase), 0.0f);

    ui::setLangEn (false);
    panel.retranslate();
    EXPECT_EQ (phase.getButtonText(), "FASE LINEAL");
    // Restores English for later tests.
    ui::setLangEn (true);
}

// The header with the phase switch off and on, in both languages: the
// switch shows its state (a pixel inside it changes) and its label fits.
TEST_F (PanelTest, PhaseSwitchSnapshots)
{
    // The phase switch spans x 596 to 714 and y 14 to 36, so (600, 17) lies 4 px inside its left
    // edge and 3 px below its top.
    const juce::Point<int> inside (600, 17); // left of the label, inside the switch
    for (const bool english : { true, false })
    {
        ui::setLangEn (english);
        panel.retranslate();
        std::array<juce::Colour, 2> colour;
        for (const int fase : { 0, 1 })
        {
            // A normalised value of 0 or 1 gives fase 0 or 1.
            processor.apvts.getParameter (pid::fase)->setValueNotifyingHost ((float) fase);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            panel.refresh();
            // Names each image from the state and language, for example editor_phase_linear_es.
            const auto image = uitest::snapshot (panel, juce::String ("editor_phase_") + (fase == 1 ? "linear_" : "minimum_")
                                                            + (english ? "en" : "es"), 1.0f);
            colour[(size_t) fase] = image.getPixelAt (inside.x, inside.y);
        }
        // Within each language, the pixel must differ between off and on.
        EXPECT_NE (colour[0], colour[1]);
    }
    // Puts fase and the language back to their starting values.
    processor.apvts.getParameter (pid::fase)->setValueNotifyingHost (0.0f);
    ui::setLangEn (true);
}

TEST_F (PanelTest, LanguageButtonFlipsAndRetranslates)
{
    EXPECT_EQ (panel.languageButton().getButtonText(), "EN");
    panel.languageButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (ui::langEn());
    EXPECT_EQ (panel.languageButton().getButtonText(), "ES");
    ui::setLangEn (true);
}

// A theme chosen anywhere reaches every open panel within one tick.
TEST_F (PanelTest, ThemeChangeReachesOtherPanels)
{
    TolvexContent other (processor);
    // Applies theme row 5 and bumps themeGen, the counter each panel checks on refresh() to pick
    // up new colours.
    ui::applyColores (fam::tema::kTemasFamilia[5].colores());
    ui::themeGen.fetch_add (1);
    panel.refresh();
    other.refresh();
    for (auto* p : { &panel, &other })
        EXPECT_EQ (p->presetsButton().findColour (juce::TextButton::textColourOffId), ui::textDim);
    // Restores the factory colours and bumps the counter again so later tests start from them.
    ui::applyFactory();
    ui::themeGen.fetch_add (1);
}

TEST_F (PanelTest, Snapshots)
{
    // themeRow -1 means the factory colours. scale multiplies the snapshot size, for example 1.5
    // gives 1500 x 1008.
    struct Look { const char* name; int themeRow; bool english; float scale; };
    for (const auto& look : { Look { "editor_factory_en", -1, true, 1.0f }, Look { "editor_light_es", 5, false, 1.0f },
                              Look { "editor_factory_es_1500", -1, false, 1.5f }, Look { "editor_light_en_1500", 5, true, 1.5f },
                              Look { "editor_jade_en_x2", 0, true, 2.0f } })
    {
        if (look.themeRow >= 0)
            ui::applyColores (fam::tema::kTemasFamilia[(size_t) look.themeRow].colores());
        else
            ui::applyFactory();
        // Bumped for every look so the panel repaints with the colours just applied.
        ui::themeGen.fetch_add (1);
        ui::setLangEn (look.english);
        // Fixed meter values make each snapshot the same on every run.
        processor.outTruePeakDb = -0.4f;
        processor.inPeakDb = -12.0f;
        processor.outPeakDb = -6.0f;
        panel.refresh();
        const auto image = uitest::snapshot (panel, look.name, look.scale);
        // At 1.5 the stripe pixel checked next is at (1200, 477), from 800 * 1.5 and 318.5 * 1.5
        // truncated.
        EXPECT_EQ (image.getPixelAt (2, 2), ui::bg);
        // The output section's top stripe in the text colour.
        EXPECT_EQ (image.getPixelAt ((int) (800 * look.scale), (int) (318.5f * look.scale)), ui::text);
    }
    // Restores the factory theme and English for the tests that follow.
    ui::applyFactory();
    ui::setLangEn (true);
}
} // namespace
