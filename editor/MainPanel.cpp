/*
 * Builds and runs the whole editor surface. The constructor loads the theme, builds the six global
 * knobs from a table, three BandPanels, meters and buttons, attaches the switches to parameters,
 * and registers for processor ticks last. Each tick, refresh pulls the spectrum, meters, true peak
 * and button states from the processor and repaints only what changed. It also calls retranslate
 * when the theme generation or language differs from the values last recorded, including changes
 * made in another editor. Any mouse press starts an undo transaction. The preset menu and about
 * box run asynchronously and check through SafePointer that the editor still exists.
 */
#include "MainPanel.h"

#include "PluginProcessor.h"
#include "Presets.h"
#include "Theme.h"
#include "Tooltips.h"

namespace
{
// This is how many ticks a new true-peak maximum is held before the read-out starts falling.
constexpr int kTruePeakHoldTicks = 30;
// The panel drawn in paintOutputSection. Its knobs, meters and read-out are placed inside it in
// resized.
const juce::Rectangle<int> kOutputSection { 746, 318, 240, 308 };
// The only area repainted when the read-out text or colour changes.
const juce::Rectangle<int> kReadout { 758, 606, 216, 14 };
// The about box's Themes button result. Close returns 0.
constexpr int kThemesResult = 5;


juce::String wholePercent (double v) { return ui::fmtNum (v, 0, false) + " %"; }

// The global knobs in layout order: INPUT, MIX, OUTPUT on the first row,
// HARDNESS, CEILING, LIFT on the second.
struct GlobalKnob
{
    // id and tip are references into objects that outlive the table, which is static.
    const juce::String& id;
    const char* es;
    const char* en;
    // Picks the cold arc colour instead of the text colour.
    bool cold;
    Knob::ValueText text;
    const ui::tips::Text& tip;
};

const std::array<GlobalKnob, 6>& globalKnobs()
{
    // Built once, on first use. The order matters: resized puts entries 0–2 on the first row and
    // 3–5 on the second.
    static const std::array<GlobalKnob, 6> table { {
        { pid::entrada, "ENTRADA", "INPUT", false, [] (double v) { return dbText (v); }, ui::tips::input },
        { pid::mezcla, "MEZCLA", "MIX", false, wholePercent, ui::tips::mix },
        { pid::salida, "SALIDA", "OUTPUT", false, [] (double v) { return dbText (v); }, ui::tips::output },
        { pid::dureza, "DUREZA", "HARDNESS", false,
          [] (double v) { return v <= 0.0 ? ui::tr ("SUAVE", "SOFT") : wholePercent (v); }, ui::tips::hardness },
        { pid::techo, "TECHO", "CEILING", true, [] (double v) { return dbText (v); }, ui::tips::ceiling },
        { pid::levantar, "LEVANTAR", "LIFT", false,
          [] (double v) { return v <= 0.0 ? ui::tr ("APAGADO", "OFF") : "+" + ui::fmtNum (v, 1, false) + " dB"; },
          ui::tips::lift },
    } };
    return table;
}
} // namespace

TitleButton::TitleButton()
    : juce::Button ("titulo")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TitleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Only a hover or press highlight is drawn here. The emblem and title it covers are painted by
    // paintHeader underneath.
    if (! highlighted && ! down)
        return;
    g.setColour (ui::text.withAlpha (down ? 0.08f : 0.04f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

TolvexContent::TolvexContent (TolvexAudioProcessor& p)
    : processor (p)
{
    // Colours are read while the children are built.
    ui::loadSavedTheme();
    laf.applyColours();
    // Reserved up front for the spectrum's bin count, before the first tick fills it.
    points.reserve (SpectrumBins::kCount);
    buildKnobs();

    setLookAndFeel (&laf);
    emblem = ui::loadEmblem (false);
    addAndMakeVisible (spectrumViewComponent);
    for (int b = 0; b < 3; ++b)
    {
        bands[(size_t) b] = std::make_unique<BandPanel> (processor, b);
        addAndMakeVisible (*bands[(size_t) b]);
    }
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    configureButtons();

    setWantsKeyboardFocus (true);
    // Listening to all children routes every press in the editor to mouseDown, so each gesture
    // opens its own undo step.
    addMouseListener (this, true);

    retranslate();
    syncQualityButtons();
    updateButtons();
    setSize (kWidth, kHeight);
    // Registered last, so ticks never reach a half-built editor. The destructor unregisters first,
    // for the same reason in reverse.
    processor.addTickListener (this);
}

TolvexContent::~TolvexContent()
{
    processor.removeTickListener (this);
    // The about box uses laf, so it is removed before the look-and-feel is cleared.
    about.reset();
    themes.close();
    removeMouseListener (this);
    setLookAndFeel (nullptr);
}

void TolvexContent::buildKnobs()
{
    const auto& table = globalKnobs();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& k = table[i];
        knobs[i] = std::make_unique<Knob> (processor, k.id, k.es, k.en, k.cold ? ui::cold : ui::text, k.text, k.tip.es, k.tip.en);
    }
}

void TolvexContent::attachSwitch (juce::TextButton& button, const juce::String& parameterId, juce::Colour accent)
{
    button.setClickingTogglesState (true);
    // A default juce::Colour is transparent, so the switches given {} (levelMatch and phase) get
    // no accent property.
    if (! accent.isTransparent())
        button.getProperties().set ("accent", accent.toString());
    attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, parameterId, button));
    addAndMakeVisible (button);
}

void TolvexContent::configureButtons()
{
    attachSwitch (clip, pid::clip, ui::cold);
    attachSwitch (delta, pid::delta, ui::cold);
    attachSwitch (bypass, pid::bypass, ui::cold);
    attachSwitch (levelMatch, pid::match, {});
    attachSwitch (phase, pid::fase, {});
    clip.setTooltip (ui::tips::clip.both());
    delta.setTooltip (ui::tips::delta.both());
    bypass.setTooltip (ui::tips::bypass.both());
    levelMatch.setTooltip (ui::tips::levelMatch.both());
    phase.setTooltip (ui::tips::phase.both());

    const char* qualityTexts[3] { "x1", "x2", "x4" };
    for (int i = 0; i < 3; ++i)
    {
        auto& b = quality[(size_t) i];
        b.setButtonText (qualityTexts[i]);
        b.setTooltip (ui::tips::quality.both());
        b.onClick = [this, i] { chooseQuality (i); };
        addAndMakeVisible (b);
    }

    language.setTooltip (ui::tips::language.both());
    language.onClick = [this] {
        ui::setLangEn (! ui::langEn());
        retranslate();
    };
    tips.setName ("tips");
    tips.setClickingTogglesState (true);
    // refresh re-reads this setting every tick, so a change made elsewhere still shows here.
    tips.setToggleState (ui::tipsOn(), juce::dontSendNotification);
    tips.setTooltip (ui::tips::tipsSwitch.both());
    tips.onClick = [this] { ui::setTipsOn (tips.getToggleState()); };
    presetsBtn.setTooltip (ui::tips::presets.both());
    presetsBtn.onClick = [this] { showPresetMenu(); };
    compareA.setTooltip (ui::tips::settingA.both());
    compareB.setTooltip (ui::tips::settingB.both());
    for (auto* b : { &compareA, &compareB })
        b->onClick = [this, slot = b == &compareA ? 0 : 1] {
            processor.selectCompare (slot);
            updateButtons();
            repaint();
        };
    undoBtn.setButtonText (juce::String::fromUTF8 ("\xe2\x86\xb6"));
    redoBtn.setButtonText (juce::String::fromUTF8 ("\xe2\x86\xb7"));
    undoBtn.setTooltip (ui::tips::undo.both());
    redoBtn.setTooltip (ui::tips::redo.both());
    undoBtn.onClick = [this] { processor.undo.undo(); };
    redoBtn.onClick = [this] { processor.undo.redo(); };
    title.onClick = [this] { showAbout(); };
    title.setTooltip (ui::tip ("Acerca de Tolvex y temas de color", "About Tolvex and colour themes"));

    for (auto* b : { &language, &tips, &presetsBtn, &compareA, &compareB, &undoBtn, &redoBtn })
        addAndMakeVisible (b);
    addAndMakeVisible (title);
}

juce::TextButton& TolvexContent::switchButton (const juce::String& parameterId)
{
    if (parameterId == pid::clip)
        return clip;
    if (parameterId == pid::delta)
        return delta;
    if (parameterId == pid::bypass)
        return bypass;
    if (parameterId == pid::fase)
        return phase;
    // Any id not matched above falls through to levelMatch.
    return levelMatch;
}

void TolvexContent::resized()
{
    title.setBounds (10, 6, 150, 38);
    for (int i = 0; i < 3; ++i)
        quality[(size_t) i].setBounds (492 + 31 * i, 14, 28, 22);
    phase.setBounds (596, 14, 118, 22);
    language.setBounds (930, 14, 30, 22);
    // Bypass and presets are placed leftwards from language. With language at x=930, bypass lands
    // at 852 and presets at 724.
    bypass.setBounds (language.getX() - 78, 14, 70, 22);
    presetsBtn.setBounds (bypass.getX() - 128, 14, 120, 22);
    tips.setBounds (964, 14, 22, 22);
    spectrumViewComponent.setBounds (14, 52, 972, 256);
    for (int b = 0; b < 3; ++b)
        bands[(size_t) b]->setBounds (14 + 244 * b, 318, 236, 308);
    for (int i = 0; i < 6; ++i)
        knobs[(size_t) i]->setBounds (758 + 72 * (i % 3), i < 3 ? 356 : 450, 72, 92);
    clip.setBounds (840, 544, 52, 20);
    inMeter.setBounds (758, 570, 216, 14);
    outMeter.setBounds (758, 588, 216, 14);
    undoBtn.setBounds (14, 638, 26, 22);
    redoBtn.setBounds (44, 638, 26, 22);
    compareA.setBounds (86, 638, 26, 22);
    compareB.setBounds (116, 638, 26, 22);
    levelMatch.setBounds (158, 638, 100, 22);
    delta.setBounds (262, 638, 64, 22);
}

void TolvexContent::paint (juce::Graphics& g)
{
    // Most ticks repaint only the spectrum's curve, which the view covers with
    // opaque pixels: the background is not filled underneath.
    auto& view = spectrumViewComponent;
    g.excludeClipRegion (view.opaqueArea() + view.getPosition());
    g.fillAll (ui::bg);
    paintHeader (g);
    paintOutputSection (g);
}

void TolvexContent::paintHeader (juce::Graphics& g)
{
    if (emblem != nullptr)
        emblem->drawWithin (g, { 14.0f, 10.0f, 30.0f, 30.0f }, juce::RectanglePlacement::centred, 1.0f);
    g.setColour (ui::text);
    g.setFont (ui::bold (26.0f));
    g.drawText ("TOLVEX", 52, 8, 140, 34, juce::Justification::centredLeft, false);
    g.setColour (ui::textDim);
    g.setFont (ui::bold (11.0f));
    g.drawText (ui::tr ("EXCITADOR Y SATURADOR MULTIBANDA", "MULTIBAND EXCITER AND SATURATOR"), 170, 8, 260, 34,
                juce::Justification::centredLeft, false);
    g.drawText (ui::tr ("CALIDAD", "QUALITY"), 430, 14, 58, 22, juce::Justification::centredRight, false);
}

void TolvexContent::paintOutputSection (juce::Graphics& g)
{
    g.setColour (ui::panel);
    g.fillRoundedRectangle (kOutputSection.toFloat(), 3.0f);
    g.setColour (ui::text);
    g.fillRect (kOutputSection.withHeight (2));
    g.setFont (ui::bold (16.0f));
    g.drawText (ui::tr ("SALIDA", "OUTPUT"), 758, 326, 240, 24, juce::Justification::centredLeft, false);

    g.setFont (ui::mono (10.0f));
    g.setColour (truePeakShown > 0.0f ? ui::cold : ui::textDim);
    g.drawText (readoutText(), kReadout, juce::Justification::centredLeft, false);
}

juce::String TolvexContent::readoutText() const
{
    // Values at −99 dB or below get a fixed sign instead of a number. This covers the −100 that
    // updateTruePeak stores after each read. LAT is the processor's latency in samples.
    auto text = "TP " + (truePeakShown <= -99.0f ? juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e") : ui::fmtNum (truePeakShown, 1, true))
              + "  LAT " + juce::String (processor.getLatencySamples());
    // The MATCH gain is only appended while the match switch is on, so the read-out changes length
    // when it is toggled.
    if (processor.apvts.getRawParameterValue (pid::match)->load() > 0.5f)
        text << "  MATCH " << ui::fmtNum (processor.matchGainDb.load(), 1, true);
    return text;
}

void TolvexContent::chooseQuality (int index)
{
    auto* param = processor.apvts.getParameter (pid::calidad);
    // The begin/end pair turns the click into one gesture for the host. convertTo0to1 maps index
    // 0–2 onto the parameter's normalised range.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 ((float) index));
    param->endChangeGesture();
    // Synced right away rather than at the next tick, so the new button lights immediately.
    syncQualityButtons();
}

void TolvexContent::syncQualityButtons()
{
    // The raw value is truncated to an index, so exactly one of x1/x2/x4 ends up toggled.
    const int current = (int) processor.apvts.getRawParameterValue (pid::calidad)->load();
    for (int i = 0; i < 3; ++i)
        quality[(size_t) i].setToggleState (current == i, juce::dontSendNotification);
}

// Each part repaints only what moved on it: the spectrum's curve, a meter,
// a curve's dot, the read-out line. A tick where nothing moved repaints
// nothing. The language can change in another open editor: that shows here
// at the next tick, as a theme change does.
void TolvexContent::refresh()
{
    tips.setToggleState (ui::tipsOn(), juce::dontSendNotification);
    spectrum.process (processor);
    // Checked before the bands refresh, so they pick up new colours and language on the same tick.
    if (themeGenSeen != ui::themeGen.load() || englishSeen != ui::langEn())
        retranslate();
    spectrum.readPoints (points);
    spectrumViewComponent.setPoints (points);
    spectrumViewComponent.refresh();
    for (auto& band : bands)
        band->refresh();
    inMeter.takeFrom (processor.inPeakDb);
    outMeter.takeFrom (processor.outPeakDb);
    updateTruePeak();
    syncQualityButtons();
    updateButtons();
    repaintReadout();
}

void TolvexContent::repaintReadout()
{
    const auto text = readoutText();
    const bool cold = truePeakShown > 0.0f;
    // A tick where neither the text nor its colour changed repaints nothing.
    if (text == readoutShown && cold == readoutColdShown)
        return;
    readoutShown = text;
    readoutColdShown = cold;
    repaint (kReadout);
}

void TolvexContent::updateTruePeak()
{
    // exchange takes the peak gathered since the last tick and resets it to −100.
    const float v = processor.outTruePeakDb.exchange (-100.0f);
    // For example, shown −3 and new −1 gives shown −1 with a hold of 30. Quieter ticks then count
    // the hold down, after which the shown value falls 1 dB per tick but never below the new
    // value.
    if (v >= truePeakShown)
    {
        truePeakShown = v;
        truePeakHold = kTruePeakHoldTicks;
    }
    else if (truePeakHold > 0)
    {
        --truePeakHold;
    }
    else
    {
        truePeakShown = juce::jmax (truePeakShown - 1.0f, v);
    }
}

void TolvexContent::retranslate()
{
    laf.applyColours();
    // Records the theme generation and language, so refresh stops calling retranslate until one of
    // them changes again.
    themeGenSeen = ui::themeGen.load();
    englishSeen = ui::langEn();
    language.setButtonText (ui::langEn() ? "EN" : "ES");
    phase.setButtonText (ui::tr ("FASE LINEAL", "LINEAR PHASE"));
    repaint();
    for (int b = 0; b < 3; ++b)
    {
        // The solo accent is stored as a colour string property, so it has to be rewritten from
        // the band colours after each theme change.
        bands[(size_t) b]->soloButton().getProperties().set ("accent", ui::band[b].toString());
        bands[(size_t) b]->repaint();
    }
    for (auto* child : getChildren())
        child->repaint();
}

void TolvexContent::updateButtons()
{
    const auto name = presets::currentName (processor);
    // When the processor reports no current preset name, the button falls back to PRESETS.
    presetsBtn.setButtonText (name.isEmpty() ? juce::String ("PRESETS") : name);
    compareA.setToggleState (processor.compareIndex == 0, juce::dontSendNotification);
    compareB.setToggleState (processor.compareIndex == 1, juce::dontSendNotification);
    undoBtn.setEnabled (processor.undo.canUndo());
    redoBtn.setEnabled (processor.undo.canRedo());
}

bool TolvexContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCtrlDown())
        return false;
    // Upper-casing the key code lets both z and Z match. Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y
    // redo, and any other key is returned unhandled.
    const int code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'Z')
    {
        mods.isShiftDown() ? processor.undo.redo() : processor.undo.undo();
        return true;
    }
    if (code == 'Y')
    {
        processor.undo.redo();
        return true;
    }
    return false;
}

void TolvexContent::mouseDown (const juce::MouseEvent&)
{
    // The parameter tree takes parameter values on its own timer: values still
    // pending from the last gesture go into that gesture's step first.
    processor.apvts.copyState();
    processor.undo.beginNewTransaction();
}

void TolvexContent::showPresetMenu()
{
    // The menu acts on the files as they were listed when it opened.
    const auto files = presets::list();
    juce::Component::SafePointer<TolvexContent> safe (this);
    presets::buildMenu (files).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsBtn), [safe, files] (int id) {
        if (safe == nullptr)
            return;
        // handleChoice can finish later, for example after a file chooser, so its callback checks
        // the pointer again before updating.
        presets::handleChoice (safe->processor, id, files, safe->presetChooser, safe.getComponent(), [safe] {
            if (safe != nullptr)
                safe->updateButtons();
        });
        safe->updateButtons();
    });
}

void TolvexContent::showAbout()
{
    // Only one about box at a time. Clicking the title again while it is open does nothing.
    if (about != nullptr)
        return;
    const auto message = juce::String ("Tolvex 1.6.1") + juce::String::fromUTF8 ("  \xc2\xb7  Ostravox\n\n")
                       + ui::tr ("Excitador y saturador multibanda: en cada banda, AÑADIR suma armónicos al original y FUNDIR la pasa entera por la curva.",
                                "Multiband exciter and saturator: in each band, ADD adds harmonics to the original and MELT runs it through the curve.");
    // The unique_ptr owns the box, which is why the last argument to enterModalState is false: the
    // box is not deleted when dismissed.
    about = std::make_unique<juce::AlertWindow> ("Tolvex", message, juce::MessageBoxIconType::NoIcon, this);
    about->setLookAndFeel (&laf);
    about->addButton (ui::tr ("Temas", "Themes"), kThemesResult);
    // Escape also triggers Close, which returns 0.
    about->addButton (ui::tr ("Cerrar", "Close"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    about->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<TolvexContent> (this)] (int result) {
                                if (safe == nullptr)
                                    return;
                                // The modal box goes first, or it would block the theme window.
                                safe->about.reset();
                                if (result == kThemesResult)
                                    showThemeMenu (safe->themes, safe->title);
                            }),
                            false);
}
