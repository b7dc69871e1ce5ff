#pragma once

#include "CurveView.h"
#include "Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class TolvexAudioProcessor;

// The read-outs of the band knobs, in the current language.
namespace bandtext
{
// ADD ↔ MELT: the words at the two ends, else a whole percentage.
juce::String melt (double percent);
// HEAT: "OFF" at 0, else decibels with one decimal and a sign.
juce::String heat (double db);
// EVEN / ODD: "ODD" at 0, else a whole percentage.
juce::String evenOdd (double percent);
// SUB: "OFF" at 0, else a whole percentage.
juce::String sub (double percent);
} // namespace bandtext

// Everything that belongs to one band: its transfer curve, the ADD ↔ MELT,
// HEAT, EVEN / ODD and LEVEL knobs (and SUB on the low band), SOLO, and the
// curve-type and stereo-mode menus.
class BandPanel : public juce::Component
{
public:
    // band: 0 low, 1 mid, 2 high.
    BandPanel (TolvexAudioProcessor& processor, int band);
    ~BandPanel() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Follows the parameters: refreshes the curve view, repaints the range
    // and sets the button texts when they changed. The editor calls it on
    // every tick; a language or theme change repaints the whole panel.
    void refresh();

    // The band's frequency range as shown under its title: "180 Hz – 3.20 kHz";
    // the low band starts at 20 Hz.
    juce::String rangeText() const;

    void showTipoMenu();
    void showModoMenu();

    // The menus as they would open now: item id = curve type or mode + 1,
    // the current one ticked.
    juce::PopupMenu tipoMenu() const;
    juce::PopupMenu modoMenu() const;

    // What a menu does with its result (0: dismissed). They hold only a weak
    // reference to the panel, so a result after it is gone changes nothing.
    std::function<void (int)> tipoChosen();
    std::function<void (int)> modoChosen();

    CurveView& curveView() { return curve; }
    Knob& meltKnob() { return melt; }
    Knob& heatKnob() { return heat; }
    Knob& evenOddKnob() { return evenOdd; }
    Knob& levelKnob() { return level; }
    // Only on the low band.
    Knob* subKnob() { return sub.get(); }
    // The editor sets its "accent" again after a theme change.
    juce::TextButton& soloButton() { return solo; }
    juce::TextButton& tipoButton() { return tipo; }
    juce::TextButton& modoButton() { return modo; }

private:
    juce::Rectangle<int> titleArea() const;
    juce::Rectangle<int> rangeArea() const;
    void setUpSolo();
    void setUpMenuButtons();
    void layoutSmallKnobs();
    void refreshTipo();
    void refreshModo();
    int currentModo() const;
    std::function<void (int)> chosenHandler (juce::RangedAudioParameter& parameter);
    void choose (juce::RangedAudioParameter& parameter, int result);

    TolvexAudioProcessor& processor;
    const int band;
    juce::RangedAudioParameter& tipoParameter;
    juce::RangedAudioParameter& modoParameter;
    const std::atomic<float>& tipoRaw;
    const std::atomic<float>& modoRaw;
    CurveView curve;
    Knob melt, heat, evenOdd, level;
    std::unique_ptr<Knob> sub;
    juce::TextButton solo { "SOLO" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachment;
    juce::TextButton tipo, modo;
    int lastTipo = -1;
    juce::String rangeShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
