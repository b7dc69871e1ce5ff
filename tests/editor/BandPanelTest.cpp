/*
 * Tests of the band panel, each built for one band against a live processor and the fixture's
 * look-and-feel, with parameters set in their own units as a host would set them. The tests cover
 * child placement, knob read-outs and the typed-value box, the range text, button texts after
 * refresh, the type and mode menus with their result callbacks, SOLO, and rendered snapshots with
 * pixel probes. HostLog records the host-side notifications, so a menu choice or a click can be
 * checked to arrive as exactly one begin/change/end gesture. SetUp remembers the language and
 * TearDown puts it back, so any test may switch languages.
 */
#include "BandPanel.h"
#include "LookAndFeel.h"
#include "Modes.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Texts.h"
#include "Theme.h"
#include "TipoCurva.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using juce::Colour;
using juce::Rectangle;

// Every panel gets this size; the bounds in kPlacements hold at this width, and the snapshot test
// asserts the image has exactly these dimensions.
constexpr int kWidth = 236, kHeight = 308;

// The expected texts hold non-ASCII characters as UTF-8 escapes, so they must be decoded as UTF-8
// to compare equal with the strings the panel builds.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

using uitest::near;

// Counts the pixels in area (right and bottom edges exclusive) that near() accepts as colour; the
// tests use the count as a lower bound, so a few antialiased edge pixels do not decide a probe.
int countPixels (const juce::Image& image, Rectangle<int> area, Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}

// The host's view of parameter changes: "begin ID", "change ID", "end ID".
class HostLog : public juce::AudioProcessorListener
{
public:
    // The listener is registered for the log's whole lifetime, so tests create it after their
    // set() calls, and only the gesture under test is recorded.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("change", index); }
    // Only parameter and gesture events are logged; other processor changes are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    // Entries in arrival order, compared whole against oneGesture().
    std::vector<std::string> events;

private:
    void add (const char* what, int index)
    {
        // The event carries only an index, so the ID is looked up from the parameter list; a
        // parameter without an ID is logged as "?" and still shows up in a mismatch.
        const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        events.push_back (std::string (what) + " " + (parameter != nullptr ? parameter->paramID.toStdString() : "?"));
    }

    juce::AudioProcessor& processor;
};

// The log a single well-formed edit produces: begin, exactly one change, end, all for the same ID.
std::vector<std::string> oneGesture (const juce::String& id)
{
    const auto name = id.toStdString();
    return { "begin " + name, "change " + name, "end " + name };
}

// A plain copy of one menu item's ID, text and tick, so menus can be compared value by value.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
};

// Walks the menu's items in order and copies the fields the menu tests check.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        entries.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return entries;
}

class BandPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wasEnglish = ui::langEn();
        ui::applyFactory();
        laf.applyColours();
    }

    void TearDown() override { ui::setLangEn (wasEnglish); }

    // The panel lives in the test body, so it is destroyed before the fixture's processor and
    // look-and-feel that it refers to; setSize runs the layout the placement tests check.
    std::unique_ptr<BandPanel> makePanel (int band)
    {
        auto panel = std::make_unique<BandPanel> (processor, band);
        panel->setLookAndFeel (&laf);
        panel->setSize (kWidth, kHeight);
        return panel;
    }

    // Sets a parameter in its own units, as the host would.
    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // setValueNotifyingHost sends the listener callbacks, so a HostLog that already exists
        // would record this as a change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The value the processor reads, in parameter units; for example, choosing type item 7 leaves
    // 6.0 here.
    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    TolvexAudioProcessor processor;
    TolvexLookAndFeel laf;
    bool wasEnglish = true;
};

// ---------------------------------------------------------------- layout ---

struct Placement
{
    const char* name;
    // Captureless lambdas in the table convert to this pointer, so each row can pull its child out
    // of any panel.
    juce::Component* (*child) (BandPanel&);
    Rectangle<int> lowBand, otherBands; // at a width of 236
};

// Bottom row arithmetic: the low band fits four knobs 53 wide at x 12, 65, 118 and 171 (the SUB
// knob, ending at 224, which is 236 minus the 12 margin); the other bands fit three knobs 70 wide
// at 12, 82 and 152.
const Placement kPlacements[] {
    { "SOLO", [] (BandPanel& p) -> juce::Component* { return &p.soloButton(); }, { 172, 8, 52, 20 }, { 172, 8, 52, 20 } },
    { "type", [] (BandPanel& p) -> juce::Component* { return &p.tipoButton(); }, { 78, 8, 88, 20 }, { 78, 8, 88, 20 } },
    { "mode", [] (BandPanel& p) -> juce::Component* { return &p.modoButton(); }, { 12, 146, 100, 18 }, { 12, 146, 100, 18 } },
    { "curve", [] (BandPanel& p) -> juce::Component* { return &p.curveView(); }, { 12, 42, 100, 100 }, { 12, 42, 100, 100 } },
    { "melt", [] (BandPanel& p) -> juce::Component* { return &p.meltKnob(); }, { 118, 38, 112, 110 }, { 118, 38, 112, 110 } },
    { "HEAT", [] (BandPanel& p) -> juce::Component* { return &p.heatKnob(); }, { 12, 168, 53, 96 }, { 12, 168, 70, 96 } },
    { "EVEN/ODD", [] (BandPanel& p) -> juce::Component* { return &p.evenOddKnob(); }, { 65, 168, 53, 96 }, { 82, 168, 70, 96 } },
    { "LEVEL", [] (BandPanel& p) -> juce::Component* { return &p.levelKnob(); }, { 118, 168, 53, 96 }, { 152, 168, 70, 96 } },
};

TEST_F (BandPanelTest, EveryChildSitsWhereTheLayoutPutsIt)
{
    // Checks every band, so a layout branch that only the low band takes is covered.
    for (int band = 0; band < 3; ++band)
    {
        auto panel = makePanel (band);
        for (const auto& p : kPlacements)
        {
            auto* child = p.child (*panel);
            EXPECT_EQ (child->getParentComponent(), panel.get()) << p.name;
            EXPECT_TRUE (child->isVisible()) << p.name;
            EXPECT_EQ (child->getBounds(), band == 0 ? p.lowBand : p.otherBands) << p.name << " on band " << band;
        }
    }
}

TEST_F (BandPanelTest, OnlyTheLowBandHasTheSubKnob)
{
    auto low = makePanel (0);
    ASSERT_NE (low->subKnob(), nullptr);
    EXPECT_EQ (low->subKnob()->getParentComponent(), low.get());
    EXPECT_TRUE (low->subKnob()->isVisible());
    EXPECT_EQ (low->subKnob()->getBounds(), Rectangle<int> (171, 168, 53, 96));
    // Eight children from kPlacements plus the SUB knob, which takes the fourth slot of the bottom
    // row.
    EXPECT_EQ (low->getNumChildComponents(), 9);

    for (int band : { 1, 2 })
    {
        auto panel = makePanel (band);
        EXPECT_EQ (panel->subKnob(), nullptr) << band;
        EXPECT_EQ (panel->getNumChildComponents(), 8) << band;
    }
}

TEST_F (BandPanelTest, ChildrenStayInsideThePanelWithoutOverlapping)
{
    // Bands 1 and 2 share one layout, so band 1 stands for both; each pair i < j is checked once.
    for (int band : { 0, 1 })
    {
        auto panel = makePanel (band);
        for (int i = 0; i < panel->getNumChildComponents(); ++i)
        {
            const auto a = panel->getChildComponent (i)->getBounds();
            EXPECT_TRUE (panel->getLocalBounds().contains (a)) << band << ": " << i;
            for (int j = i + 1; j < panel->getNumChildComponents(); ++j)
                EXPECT_FALSE (a.intersects (panel->getChildComponent (j)->getBounds())) << band << ": " << i << " and " << j;
        }
    }
}

TEST_F (BandPanelTest, OnlyTheMeltKnobHasTicks)
{
    auto panel = makePanel (0);
    EXPECT_TRUE (panel->meltKnob().ticks);
    // subKnob() is non-null on band 0, as the previous test shows, so it can join the list.
    for (auto* knob : { &panel->heatKnob(), &panel->evenOddKnob(), &panel->levelKnob(), panel->subKnob() })
        EXPECT_FALSE (knob->ticks);
}

// The title is drawn in a box that reaches under the type button: every
// title, in both languages, has to end before the button starts.
TEST_F (BandPanelTest, TitlesEndBeforeTheTypeButton)
{
    const auto buttonX = (float) makePanel (2)->tipoButton().getX();
    for (const char* title : { "LOW", "MID", "HIGH", "GRAVE", "MEDIO", "AGUDO" })
    {
        juce::GlyphArrangement glyphs;
        // The text is laid out from x 12, the panel margin, and the bounding box includes trailing
        // whitespace, so a title counts as ending where its last glyph's advance ends.
        glyphs.addLineOfText (ui::bold (16.0f), title, 12.0f, 0.0f);
        EXPECT_LT (glyphs.getBoundingBox (0, -1, true).getRight(), buttonX) << title;
    }
}

// ----------------------------------------------------------- value texts ---

struct ReadOut
{
    // value is in the parameter's own units; es and en are the expected read-outs in each
    // language.
    double value;
    const char* es;
    const char* en;
};

struct KnobReadOuts
{
    const char* name;
    // Knob accessor for the row; SUB returns the panel's pointer directly.
    Knob* (*knob) (BandPanel&);
    const char* id; // on the low band
    // The formatter under test, called with the same value the knob is then set to.
    juce::String (*text) (double);
    std::vector<ReadOut> cases;
};

// The ends of melt, heat and sub show words rather than numbers, and 99.6 expects "100 %", so the
// percentage is rounded to a whole number.
const std::vector<KnobReadOuts> kReadOuts {
    { "melt", [] (BandPanel& p) { return &p.meltKnob(); }, "lo_fundir", bandtext::melt,
      { { 0, "AÑADIR", "ADD" }, { 100, "FUNDIR", "MELT" }, { 37, "37 %", "37 %" }, { 99.6, "100 %", "100 %" } } },
    { "HEAT", [] (BandPanel& p) { return &p.heatKnob(); }, "lo_calor", bandtext::heat,
      { { 0, "APAGADO", "OFF" }, { 6, "+6.0 dB", "+6.0 dB" }, { 24, "+24.0 dB", "+24.0 dB" } } },
    { "EVEN/ODD", [] (BandPanel& p) { return &p.evenOddKnob(); }, "lo_par", bandtext::evenOdd,
      { { 0, "IMPAR", "ODD" }, { 50, "50 %", "50 %" }, { 100, "100 %", "100 %" } } },
    { "LEVEL", [] (BandPanel& p) { return &p.levelKnob(); }, "lo_nivel", dbText,
      { { -12, "\xe2\x88\x92" "12.0 dB", "\xe2\x88\x92" "12.0 dB" }, { 0, "0.0 dB", "0.0 dB" }, { 12, "+12.0 dB", "+12.0 dB" } } },
    { "SUB", [] (BandPanel& p) { return p.subKnob(); }, "lo_sub", bandtext::sub,
      { { 0, "APAGADO", "OFF" }, { 100, "100 %", "100 %" }, { 25, "25 %", "25 %" } } },
};

// Each knob shows its own parameter with its own read-out: the full text from
// the table, and the same text (up to its first space) in the knob's box for
// typing a value, where a word (ADD, OFF) is replaced by its number so that
// Return on the untouched box keeps the value.
TEST_F (BandPanelTest, KnobsReadTheirValuesInBothLanguages)
{
    // Only the low band, because the IDs in kReadOuts are low-band ones and only this band has the
    // SUB knob.
    auto panel = makePanel (0);
    for (bool english : { false, true })
    {
        ui::setLangEn (english);
        for (const auto& row : kReadOuts)
            for (const auto& c : row.cases)
            {
                const auto expected = utf8 (english ? c.en : c.es);
                EXPECT_EQ (row.text (c.value), expected) << row.name << " at " << c.value;

                set (row.id, (float) c.value);
                auto* knob = row.knob (*panel);
                auto& slider = knob->slider();
                // A double-click opens the knob's box for typing a value.
                slider.mouseDoubleClick (uitest::mouseEvent (slider, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }, 2));
                const auto shown = expected.upToFirstOccurrenceOf (" ", false, false);
                // Worked cases: "+6.0 dB" keeps "+6.0" and "37 %" keeps "37", whereas "ADD" holds
                // no digit, so the box is expected to show the number from ui::fmtNum instead.
                const auto typed = shown.containsAnyOf ("0123456789") ? shown : ui::fmtNum (c.value, 1, false);
                EXPECT_EQ (knob->valueEditor().getText(), typed) << row.name << " at " << c.value;
                // Escape closes the box without committing, so the value set for this case stays
                // and the next case opens a fresh box.
                knob->valueEditor().onEscapeKey();
            }
    }
}

// ------------------------------------------------------------------ range ---

TEST_F (BandPanelTest, RangeTextFollowsTheBandEdges)
{
    const auto dash = utf8 (" \xe2\x80\x93 ");
    auto low = makePanel (0), mid = makePanel (1), high = makePanel (2);
    // Defaults: the low band always starts at 20 Hz, and frequencies under 1 kHz are whole hertz
    // while higher ones are kHz with two decimals.
    EXPECT_EQ (low->rangeText(), "20 Hz" + dash + "180 Hz");
    EXPECT_EQ (mid->rangeText(), "180 Hz" + dash + "3.20 kHz");
    EXPECT_EQ (high->rangeText(), "3.20 kHz" + dash + "20.00 kHz");

    // The mid band follows mid_from and mid_to rather than xlow and xhigh; the high band runs from
    // xhigh to hiTo.
    set (pid::xlow, 250.0f);
    set (pid::midFrom, 400.0f);
    set (pid::midTo, 2500.0f);
    set (pid::xhigh, 5000.0f);
    set (pid::hiTo, 12000.0f);
    EXPECT_EQ (low->rangeText(), "20 Hz" + dash + "250 Hz");
    EXPECT_EQ (mid->rangeText(), "400 Hz" + dash + "2.50 kHz");
    EXPECT_EQ (high->rangeText(), "5.00 kHz" + dash + "12.00 kHz");
}

// ---------------------------------------------------------------- refresh ---

TEST_F (BandPanelTest, RefreshFollowsTheParametersAndTheLanguage)
{
    ui::setLangEn (true);
    auto panel = makePanel (1);
    const auto arrow = utf8 (" \xe2\x96\xbe");
    EXPECT_EQ (panel->tipoButton().getButtonText(), "CAST" + arrow);
    // The mode button always prefixes the mode name with "M/S  " and ends with the arrow.
    EXPECT_EQ (panel->modoButton().getButtonText(), "M/S  L/R" + arrow);

    // Raw type 3 and mode 2 name CORE and MID; the test calls refresh before reading the button
    // texts.
    set (pid::band (1, "tipo"), 3.0f);
    set (pid::band (1, "modo"), 2.0f);
    panel->refresh();
    EXPECT_EQ (panel->tipoButton().getButtonText(), "CORE" + arrow);
    EXPECT_EQ (panel->modoButton().getButtonText(), "M/S  MID" + arrow);

    // Only the language changes: the type name is translated, while the mode name, which comes
    // from the single kModoNombre table, stays the same.
    ui::setLangEn (false);
    panel->refresh();
    EXPECT_EQ (panel->tipoButton().getButtonText(), utf8 ("NÚCLEO") + arrow);
    EXPECT_EQ (panel->modoButton().getButtonText(), "M/S  MID" + arrow);
}

TEST_F (BandPanelTest, RawValuesOutsideTheirRangesShowTheNearestEnd)
{
    ui::setLangEn (true);
    auto panel = makePanel (2);
    const auto arrow = utf8 (" \xe2\x96\xbe");
    // Writing the atomics directly skips the parameter's range clamp, so values no host could set
    // reach refresh.
    auto& tipo = *processor.apvts.getRawParameterValue (pid::band (2, "tipo"));
    auto& modo = *processor.apvts.getRawParameterValue (pid::band (2, "modo"));

    struct Case { float tipo, modo; const char* tipoText; const char* modoText; };
    // Out-of-range values go to the nearest end (STEEL and SIDE at the top, CAST and L/R at the
    // bottom); 6.9 shows FOLD, which is raw 6, and 1.9 shows M+S, raw 1, so fractions are
    // truncated, not rounded.
    for (const auto& c : { Case { 42.0f, 7.5f, "STEEL", "SIDE" }, Case { -3.0f, -1.0f, "CAST", "L/R" },
                           Case { 6.9f, 1.9f, "FOLD", "M+S" } })
    {
        tipo.store (c.tipo);
        modo.store (c.modo);
        panel->refresh();
        EXPECT_EQ (panel->tipoButton().getButtonText(), c.tipoText + arrow) << c.tipo;
        EXPECT_EQ (panel->modoButton().getButtonText(), "M/S  " + juce::String (c.modoText) + arrow) << c.modo;
    }
}

// ------------------------------------------------------------------ menus ---

TEST_F (BandPanelTest, TypeMenuListsTheTenCurvesWithTheCurrentOneTicked)
{
    auto panel = makePanel (0);
    // Raw type 6 should tick the seventh entry, whose ID is 7: IDs start at 1 because a menu
    // result of 0 means dismissed.
    set (pid::band (0, "tipo"), 6.0f);
    panel->refresh();

    for (bool english : { false, true })
    {
        ui::setLangEn (english);
        const auto entries = entriesOf (panel->tipoMenu());
        ASSERT_EQ (entries.size(), 10u);
        for (int t = 0; t < 10; ++t)
        {
            const auto& names = english ? tx::kTipoEn : tx::kTipoEs;
            const auto& descriptions = english ? tx::kTipoTipEn : tx::kTipoTipEs;
            EXPECT_EQ (entries[(size_t) t].id, t + 1);
            // Each entry is the curve name, a separator and its one-line description, from the
            // table for the current language.
            EXPECT_EQ (entries[(size_t) t].text, utf8 (names[t]) + utf8 ("  \xc2\xb7  ") + utf8 (descriptions[t]));
            EXPECT_EQ (entries[(size_t) t].ticked, t == 6) << t;
        }
    }
    ui::setLangEn (true);
    // A literal check of the first English entry, independent of the tables the loop compares
    // against.
    EXPECT_TRUE (entriesOf (panel->tipoMenu())[0].text.startsWith (utf8 ("CAST  \xc2\xb7  the classic curve")));
}

TEST_F (BandPanelTest, ModeMenuListsTheFourModesWithTheCurrentOneTicked)
{
    auto panel = makePanel (1);
    // No refresh call here, yet the tick is still expected to follow the new mode value.
    set (pid::band (1, "modo"), 3.0f);

    for (bool english : { false, true })
    {
        ui::setLangEn (english);
        const auto entries = entriesOf (panel->modoMenu());
        ASSERT_EQ (entries.size(), 4u);
        for (int m = 0; m < 4; ++m)
        {
            EXPECT_EQ (entries[(size_t) m].id, m + 1);
            EXPECT_EQ (entries[(size_t) m].text,
                       utf8 (tx::kModoNombre[m]) + utf8 ("  \xc2\xb7  ") + utf8 ((english ? tx::kModoTipEn : tx::kModoTipEs)[m]));
            EXPECT_EQ (entries[(size_t) m].ticked, m == 3) << m;
        }
    }
}

TEST_F (BandPanelTest, ChoosingATypeSetsItAsOneGestureAndTicksItNextTime)
{
    ui::setLangEn (true);
    auto panel = makePanel (2);
    const auto id = pid::band (2, "tipo");
    HostLog log (processor);

    // tipoChosen() returns the callable the menu result goes to; item 7 stores raw 6 (ID minus
    // one), and the button text changes with no refresh call.
    panel->tipoChosen() (7); // FOLD
    EXPECT_EQ (log.events, oneGesture (id));
    EXPECT_FLOAT_EQ (raw (id), 6.0f);
    EXPECT_EQ (panel->tipoButton().getButtonText(), utf8 ("FOLD \xe2\x96\xbe"));
    const auto entries = entriesOf (panel->tipoMenu());
    for (const auto& e : entries)
        EXPECT_EQ (e.ticked, e.id == 7) << e.id;
}

TEST_F (BandPanelTest, ChoosingAModeSetsItAsOneGesture)
{
    auto panel = makePanel (0);
    const auto id = pid::band (0, "modo");
    HostLog log (processor);

    // Mode item 3 stores raw 2, which names MID.
    panel->modoChosen() (3); // MID
    EXPECT_EQ (log.events, oneGesture (id));
    EXPECT_FLOAT_EQ (raw (id), 2.0f);
    EXPECT_EQ (panel->modoButton().getButtonText(), utf8 ("M/S  MID \xe2\x96\xbe"));
}

TEST_F (BandPanelTest, ADismissedMenuChangesNothing)
{
    auto panel = makePanel (1);
    set (pid::band (1, "tipo"), 4.0f);
    set (pid::band (1, "modo"), 1.0f);
    HostLog log (processor);

    // Result 0 is what a dismissed menu delivers: no gesture reaches the host and neither value
    // moves.
    panel->tipoChosen() (0);
    panel->modoChosen() (0);
    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (raw (pid::band (1, "tipo")), 4.0f);
    EXPECT_FLOAT_EQ (raw (pid::band (1, "modo")), 1.0f);
}

TEST_F (BandPanelTest, AResultAfterThePanelIsGoneIsIgnored)
{
    auto panel = makePanel (1);
    // The callables are taken while the panel exists; once it is destroyed, calling them must
    // neither reach the processor nor crash, and both values stay at their default 0.
    auto tipoResult = panel->tipoChosen();
    auto modoResult = panel->modoChosen();
    panel.reset();
    HostLog log (processor);

    tipoResult (5);
    modoResult (4);
    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (raw (pid::band (1, "tipo")), 0.0f);
    EXPECT_FLOAT_EQ (raw (pid::band (1, "modo")), 0.0f);
}

// ------------------------------------------------------------------- SOLO ---

TEST_F (BandPanelTest, SoloTogglesItsBandsParameterAndCarriesTheBandAccent)
{
    for (int band = 0; band < 3; ++band)
    {
        auto panel = makePanel (band);
        auto& solo = panel->soloButton();
        const auto id = pid::band (band, "solo");
        EXPECT_EQ (solo.getButtonText(), "SOLO");
        EXPECT_TRUE (solo.getClickingTogglesState());
        EXPECT_EQ (ui::accentOf (solo), ui::band[band]);

        HostLog log (processor);
        // A synchronous toggle stands for a click and must yield one gesture; setting the
        // parameter back to 0 from the host side must then clear the button's state.
        solo.setToggleState (true, juce::sendNotificationSync); // what a click does
        EXPECT_EQ (log.events, oneGesture (id));
        EXPECT_GT (raw (id), 0.5f);

        set (id, 0.0f);
        EXPECT_FALSE (solo.getToggleState()) << band;
    }
}

// -------------------------------------------------------------- snapshots ---

struct SnapshotCase
{
    int band;
    bool english;
    bool light;
    const char* name;
};

class BandPanelSnapshot : public BandPanelTest,
                          public ::testing::WithParamInterface<SnapshotCase>
{
};

// The panel as the editor shows it, with SOLO on and a few knobs turned; the
// mid band carries the longest curve name. Probes: the band-coloured stripe
// and title, the panel colour below the knobs, and the SOLO tint and dot in
// the band colour, absent once SOLO is off.
TEST_P (BandPanelSnapshot, Renders)
{
    const auto& c = GetParam();
    // The light cases switch to theme 5 of the family and reapply the look-and-feel colours so
    // that it draws with them.
    if (c.light)
        ui::applyColores (fam::tema::kTemasFamilia[5].colores());
    laf.applyColours();
    ui::setLangEn (c.english);

    auto panel = makePanel (c.band);
    set (pid::band (c.band, "fundir"), 37.0f);
    set (pid::band (c.band, "calor"), 6.0f);
    set (pid::band (c.band, "nivel"), -3.0f);
    // On the mid band type 8 and mode 3 are chosen, giving the button its longest curve name.
    set (pid::band (c.band, "tipo"), c.band == 1 ? 8.0f : 0.0f);
    set (pid::band (c.band, "modo"), c.band == 1 ? 3.0f : 0.0f);
    set (pid::band (c.band, "solo"), 1.0f);
    panel->refresh();

    const auto colour = ui::band[c.band];
    const auto image = uitest::snapshot (*panel, c.name);
    ASSERT_EQ (image.getWidth(), kWidth);
    ASSERT_EQ (image.getHeight(), kHeight);

    // Rows 0 and 1 at x 118 are the band-coloured stripe; by row 4 the panel colour shows.
    EXPECT_TRUE (near (image.getPixelAt (118, 0), colour));
    EXPECT_TRUE (near (image.getPixelAt (118, 1), colour));
    EXPECT_TRUE (near (image.getPixelAt (118, 4), ui::panel));
    EXPECT_TRUE (near (image.getPixelAt (6, 290), ui::panel));
    EXPECT_GT (countPixels (image, { 12, 8, 60, 24 }, colour), 10);

    const auto solo = panel->soloButton().getBounds();
    // 46 pixels into the 52-wide button lies past the text but inside the edge, where only the
    // background shows.
    const juce::Point<int> beside { solo.getX() + 46, solo.getY() + 10 }; // between the text and the edge
    const auto dotArea = solo.withWidth (9);                              // left of the text
    // With SOLO on, the button background is panel2 blended 20 % towards the band colour, and a
    // dot in the band colour sits in the first 9 pixels.
    EXPECT_TRUE (near (image.getPixelAt (beside.x, beside.y), ui::panel2.interpolatedWith (colour, 0.2f)));
    EXPECT_GT (countPixels (image, dotArea, colour), 4);

    // No refresh call: the button follows the parameter, as the SOLO test shows, so the second
    // image shows the off state with a plain panel2 background and no dot.
    set (pid::band (c.band, "solo"), 0.0f);
    const auto off = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_TRUE (near (off.getPixelAt (beside.x, beside.y), ui::panel2));
    EXPECT_EQ (countPixels (off, dotArea, colour), 0);
}

// Bands 0 and 1 cover both layouts, each in both languages and both themes; the name function
// drops the ten-character "bandpanel_" prefix, so test names read like "low_en_dark".
INSTANTIATE_TEST_SUITE_P (
    LowAndMid, BandPanelSnapshot,
    ::testing::Values (SnapshotCase { 0, true, false, "bandpanel_low_en_dark" }, SnapshotCase { 0, false, false, "bandpanel_low_es_dark" },
                       SnapshotCase { 0, true, true, "bandpanel_low_en_light" }, SnapshotCase { 0, false, true, "bandpanel_low_es_light" },
                       SnapshotCase { 1, true, false, "bandpanel_mid_en_dark" }, SnapshotCase { 1, false, false, "bandpanel_mid_es_dark" },
                       SnapshotCase { 1, true, true, "bandpanel_mid_en_light" }, SnapshotCase { 1, false, true, "bandpanel_mid_es_light" }),
    [] (const ::testing::TestParamInfo<SnapshotCase>& test) { return std::string (test.param.name).substr (10); });
} // namespace
