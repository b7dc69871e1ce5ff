#pragma once

#include "BandPanel.h"
#include "HoverTooltips.h"
#include "Knob.h"
#include "LookAndFeel.h"
#include "MeterBar.h"
#include "PluginProcessor.h"
#include "Spectrum.h"
#include "SpectrumView.h"
#include "Texts.h"
#include "ThemeMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

// The header's title area: paints only a hover and press highlight; the
// title itself is painted by the panel underneath.
class TitleButton : public juce::Button
{
public:
    TitleButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The plug-in's main panel, always laid out in a fixed 1000 x 672 space (the
// editor scales it as a whole): header, spectrum view, three band panels,
// output section and footer. The processor's 33 ms tick moves everything
// live from the processor to the screen.
class TolvexContent : public juce::Component,
                      private TolvexAudioProcessor::TickListener
{
public:
    static constexpr int kWidth = 1000, kHeight = 672;

    explicit TolvexContent (TolvexAudioProcessor& processor);
    ~TolvexContent() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    void refresh();
    void retranslate();
    void updateButtons();
    void showPresetMenu();
    void showAbout();

    // The read-out line of the output section: true peak, latency and, with
    // level match on, the match gain.
    juce::String readoutText() const;
    float shownTruePeak() const { return truePeakShown; }

    // For tests and the host: the children by role.
    SpectrumView& spectrumView() { return spectrumViewComponent; }
    BandPanel& bandPanel (int band) { return *bands[(size_t) band]; }
    Knob& globalKnob (int index) { return *knobs[(size_t) index]; }
    MeterBar& meter (bool output) { return output ? outMeter : inMeter; }
    juce::TextButton& qualityButton (int index) { return quality[(size_t) index]; }
    juce::TextButton& languageButton() { return language; }
    juce::TextButton& tipsButton() { return tips; }
    juce::TextButton& presetsButton() { return presetsBtn; }
    juce::TextButton& compareButton (int slot) { return slot == 0 ? compareA : compareB; }
    juce::TextButton& undoButton() { return undoBtn; }
    juce::TextButton& redoButton() { return redoBtn; }
    // The tooltip window, there only while the mouse is over the panel.
    LangTooltipWindow* tooltipWindow() const { return tooltips.window(); }
    juce::TextButton& switchButton (const juce::String& parameterId);
    juce::AlertWindow* aboutBox() { return about.get(); }
    ThemeEditorHost& themeHost() { return themes; }

private:
    void tick() override { refresh(); }

    void buildKnobs();
    void configureButtons();
    void attachSwitch (juce::TextButton&, const juce::String& parameterId, juce::Colour accent);
    void chooseQuality (int index);
    void syncQualityButtons();
    void updateTruePeak();
    void repaintReadout();
    void paintHeader (juce::Graphics&);
    void paintOutputSection (juce::Graphics&);

    TolvexAudioProcessor& processor;
    // The true-peak read-out: the output's true peak is measured while the panel exists.
    TolvexAudioProcessor::TruePeakReader truePeakReader { processor };
    TolvexLookAndFeel laf;
    ThemeEditorHost themes { *this, laf, [this] { retranslate(); } };
    HoverTooltips tooltips { *this, 600 };
    // The window's frames pace the processor's tick while the editor is on screen.
    juce::VBlankAttachment frames { this, [this] { processor.displayFrame(); } };
    Spectrum spectrum;
    std::vector<juce::Point<float>> points;
    std::unique_ptr<juce::Drawable> emblem;
    SpectrumView spectrumViewComponent { processor };
    std::array<std::unique_ptr<BandPanel>, 3> bands;
    std::array<std::unique_ptr<Knob>, 6> knobs;
    juce::TextButton clip { "CLIP" };
    MeterBar inMeter { "IN" }, outMeter { "OUT" };
    juce::TextButton delta { "DELTA" }, levelMatch { "LEVEL MATCH" }, bypass { "BYPASS" };
    juce::TextButton phase, language, tips { "?" }, presetsBtn, compareA { "A" }, compareB { "B" };
    juce::TextButton undoBtn, redoBtn;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> attachments;
    std::unique_ptr<juce::FileChooser> presetChooser;
    std::array<juce::TextButton, 3> quality;
    float truePeakShown = -100.0f;
    int truePeakHold = 0;
    TitleButton title;
    std::unique_ptr<juce::AlertWindow> about;
    int themeGenSeen = -1;
    bool englishSeen = false;
    juce::String readoutShown;
    bool readoutColdShown = false;
};
