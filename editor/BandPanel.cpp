#include "BandPanel.h"

#include "LookAndFeel.h"
#include "Modes.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "SpectrumView.h"
#include "Texts.h"
#include "Theme.h"
#include "TipoCurva.h"
#include "Tooltips.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace
{
constexpr const char* kBandEs[3] { "GRAVE", "MEDIO", "AGUDO" };
constexpr const char* kBandEn[3] { "LOW", "MID", "HIGH" };

// The counts come from the name tables, so the menus and index clamping follow the tables' length.
constexpr int kNumTipos = (int) std::size (tx::kTipoEn);
constexpr int kNumModos = (int) std::size (tx::kModoNombre);
constexpr double kLowestHz = 20.0; // where the low band's range starts

// The arrow that marks a button as opening a menu.
juce::String menuArrow() { return juce::String::fromUTF8 (" \xe2\x96\xbe"); }


juce::String wholePercent (double value) { return ui::fmtNum (value, 0, false) + " %"; }

// A menu entry: the name, then what it does.
juce::String menuItemText (const char* name, const char* description)
{
    return juce::String::fromUTF8 (name) + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String::fromUTF8 (description);
}

// A choice's raw value as the index shown: its integer part, kept in range.
int shownIndex (float raw, int count) { return (int) std::clamp (raw, 0.0f, (float) (count - 1)); }

// Dereferences without a check, so the id must name a parameter in the layout.
juce::RangedAudioParameter& parameter (TolvexAudioProcessor& processor, const juce::String& id)
{
    return *processor.apvts.getParameter (id);
}

const std::atomic<float>& rawValue (TolvexAudioProcessor& processor, const juce::String& id)
{
    return *processor.apvts.getRawParameterValue (id);
}
} // namespace

namespace bandtext
{
// 0 % or less reads ADD, and 100 % or more reads MELT. Values in between show a whole percent, so
// 50 reads "50 %".
juce::String melt (double percent)
{
    if (percent <= 0.0)
        return ui::tr ("AÑADIR", "ADD");
    if (percent >= 100.0)
        return ui::tr ("FUNDIR", "MELT");
    return wholePercent (percent);
}

// 0 dB or less reads OFF; other values show one decimal followed by dB.
juce::String heat (double db) { return db <= 0.0 ? ui::tr ("APAGADO", "OFF") : ui::fmtNum (db, 1, true) + " dB"; }

juce::String evenOdd (double percent) { return percent <= 0.0 ? ui::tr ("IMPAR", "ODD") : wholePercent (percent); }

juce::String sub (double percent) { return percent <= 0.0 ? ui::tr ("APAGADO", "OFF") : wholePercent (percent); }
} // namespace bandtext

// Every id is built from the band index, and paint indexes three-entry tables with it, so
// bandIndex must be 0–2.
BandPanel::BandPanel (TolvexAudioProcessor& p, int bandIndex)
    : processor (p),
      band (bandIndex),
      tipoParameter (parameter (p, pid::band (bandIndex, "tipo"))),
      modoParameter (parameter (p, pid::band (bandIndex, "modo"))),
      tipoRaw (rawValue (p, pid::band (bandIndex, "tipo"))),
      modoRaw (rawValue (p, pid::band (bandIndex, "modo"))),
      curve (p, bandIndex),
      melt (p, pid::band (bandIndex, "fundir"), "AÑADIR ↔ FUNDIR", "ADD ↔ MELT", ui::band[bandIndex], bandtext::melt,
            ui::tips::melt.es, ui::tips::melt.en),
      heat (p, pid::band (bandIndex, "calor"), "CALOR", "HEAT", ui::band[bandIndex], bandtext::heat, ui::tips::heat.es,
            ui::tips::heat.en),
      evenOdd (p, pid::band (bandIndex, "par"), "PAR / IMPAR", "EVEN / ODD", ui::band[bandIndex], bandtext::evenOdd,
               ui::tips::evenOdd.es, ui::tips::evenOdd.en),
      level (p, pid::band (bandIndex, "nivel"), "NIVEL", "LEVEL", ui::band[bandIndex], dbText, ui::tips::level.es,
             ui::tips::level.en)
{
    melt.ticks = true;
    for (auto* child : std::initializer_list<juce::Component*> { &curve, &melt, &heat, &evenOdd, &level })
        addAndMakeVisible (child);

    // Only the low band gets SUB. On the other bands sub stays null, which layoutSmallKnobs tests
    // to decide between three and four columns.
    if (band == 0)
    {
        sub = std::make_unique<Knob> (p, pid::sub, "SUB", "SUB", ui::band[0], bandtext::sub, ui::tips::sub.es, ui::tips::sub.en);
        addAndMakeVisible (*sub);
    }

    // refresh() runs after both buttons are set up, so their first labels are written here.
    setUpSolo();
    setUpMenuButtons();
    refresh();
}

BandPanel::~BandPanel() = default;

void BandPanel::setUpSolo()
{
    solo.getProperties().set ("accent", ui::band[band].toString());
    solo.setClickingTogglesState (true);
    solo.setTooltip (ui::tips::solo.both());
    // The attachment keeps the toggle and the band's solo parameter in step in both directions.
    soloAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, pid::band (band, "solo"), solo);
    addAndMakeVisible (solo);
}

void BandPanel::setUpMenuButtons()
{
    tipo.setTooltip (ui::tips::type.both());
    tipo.onClick = [this] { showTipoMenu(); };
    addAndMakeVisible (tipo);

    modo.setTooltip (ui::tips::mode.both());
    modo.onClick = [this] { showModoMenu(); };
    addAndMakeVisible (modo);
}

void BandPanel::resized()
{
    const int w = getWidth();
    solo.setBounds (w - 64, 8, 52, 20);
    tipo.setBounds (w - 158, 8, 88, 20);
    modo.setBounds (12, 146, 100, 18);
    curve.setBounds (12, 42, 100, 100);
    melt.setBounds (118, 38, w - 124, 110);
    layoutSmallKnobs();
}

// HEAT, EVEN / ODD, LEVEL and, on the low band, SUB share the row below the
// curve in equal widths.
void BandPanel::layoutSmallKnobs()
{
    Knob* row[] { &heat, &evenOdd, &level, sub.get() };
    const int count = sub != nullptr ? 4 : 3;
    // The panel width minus 12 pixels of margin on each side is split evenly; a 300-wide low band
    // gives 276 / 4 = 69 per knob. The max keeps a panel narrower than 24 pixels from giving a
    // negative width.
    const int width = std::max (0, getWidth() - 24) / count;
    for (int i = 0; i < count; ++i)
        row[i]->setBounds (12 + i * width, 168, width, 96);
}

juce::Rectangle<int> BandPanel::titleArea() const { return { 12, 8, 120, 24 }; }

juce::Rectangle<int> BandPanel::rangeArea() const { return { 12, 28, std::max (0, getWidth() - 90), 12 }; }

juce::String BandPanel::rangeText() const
{
    double edges[5];
    bandEdges (processor, edges);
    // Band b spans edges[2b−1] to edges[2b] as bandEdges fills them; the low band instead starts
    // at the fixed 20 Hz. Band 1, for example, reads edges[1] to edges[2].
    const double low = band == 0 ? kLowestHz : edges[2 * band - 1];
    return ui::fmtHz (low) + juce::String::fromUTF8 (" \xe2\x80\x93 ") + ui::fmtHz (edges[2 * band]);
}

void BandPanel::paint (juce::Graphics& g)
{
    g.setColour (ui::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    g.setColour (ui::band[band]);
    g.fillRect (0, 0, getWidth(), 2);
    g.setFont (ui::bold (16.0f));
    // The name is picked by language at each paint, so a language switch shows on the next
    // repaint.
    g.drawText (juce::String::fromUTF8 ((ui::langEn() ? kBandEn : kBandEs)[band]), titleArea(),
                juce::Justification::centredLeft);

    g.setColour (ui::textDim);
    g.setFont (ui::mono (10.0f));
    g.drawText (rangeText(), rangeArea(), juce::Justification::centredLeft);
}

void BandPanel::refresh()
{
    curve.refresh();
    const auto range = rangeText();
    // Only the range strip is repainted, and only when its text changed.
    if (range != rangeShown)
    {
        rangeShown = range;
        repaint (rangeArea());
    }
    refreshTipo();
    refreshModo();
}

void BandPanel::refreshTipo()
{
    const int shown = shownIndex (tipoRaw.load(), kNumTipos);
    const auto text = juce::String::fromUTF8 ((ui::langEn() ? tx::kTipoEn : tx::kTipoEs)[shown]) + menuArrow();
    // The text is compared as well as the index, so a language switch relabels the button even
    // when the choice is unchanged.
    if (shown != lastTipo || text != tipo.getButtonText())
    {
        lastTipo = shown;
        tipo.setButtonText (text);
    }
}

void BandPanel::refreshModo()
{
    // Mode names come from a single table with no language variant.
    const auto text = "M/S  " + juce::String (tx::kModoNombre[currentModo()]) + menuArrow();
    if (text != modo.getButtonText())
        modo.setButtonText (text);
}

int BandPanel::currentModo() const { return shownIndex (modoRaw.load(), kNumModos); }

juce::PopupMenu BandPanel::tipoMenu() const
{
    const bool en = ui::langEn();
    juce::PopupMenu menu;
    for (int t = 0; t < kNumTipos; ++t)
        menu.addItem (t + 1, menuItemText ((en ? tx::kTipoEn : tx::kTipoEs)[t], (en ? tx::kTipoTipEn : tx::kTipoTipEs)[t]),
                      true, t == lastTipo);
    return menu;
}

juce::PopupMenu BandPanel::modoMenu() const
{
    const bool en = ui::langEn();
    const int current = currentModo();
    juce::PopupMenu menu;
    for (int m = 0; m < kNumModos; ++m)
        menu.addItem (m + 1, menuItemText (tx::kModoNombre[m], (en ? tx::kModoTipEn : tx::kModoTipEs)[m]), true, m == current);
    return menu;
}

void BandPanel::showTipoMenu()
{
    // The menu is asynchronous, so the handler runs later, possibly after the panel is gone.
    tipoMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tipo), tipoChosen());
}

void BandPanel::showModoMenu()
{
    modoMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&modo), modoChosen());
}

std::function<void (int)> BandPanel::tipoChosen() { return chosenHandler (tipoParameter); }

std::function<void (int)> BandPanel::modoChosen() { return chosenHandler (modoParameter); }

std::function<void (int)> BandPanel::chosenHandler (juce::RangedAudioParameter& target)
{
    // The SafePointer makes the call do nothing once the panel is deleted; target refers to a
    // parameter the processor owns.
    return [panel = juce::Component::SafePointer<BandPanel> (this), &target] (int result)
    {
        if (panel != nullptr)
            panel->choose (target, result);
    };
}

// Item r sets the value r − 1 as one host gesture; 0 (dismissed) changes nothing.
void BandPanel::choose (juce::RangedAudioParameter& target, int result)
{
    if (result <= 0)
        return;
    // The begin and end calls bracket the change, so a host records one change for the whole
    // choice.
    target.beginChangeGesture();
    // The menu item is converted to the parameter's 0–1 range: item 3 sets choice index 2.
    target.setValueNotifyingHost (target.convertTo0to1 ((float) (result - 1)));
    target.endChangeGesture();
    // Refreshing at once shows the new label without waiting for another update.
    refresh();
}
