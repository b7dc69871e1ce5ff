#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// A small level meter: label, bar with a peak tick and a 0 dB mark, and a
// numeric peak readout. Horizontal when wider than high, else vertical. The
// editor's refresh tick feeds it the peaks the audio thread published; the
// meter keeps their ballistics and paints.
class MeterBar : public juce::Component
{
public:
    // The label is drawn as given ("IN", "OUT") and must outlive the meter.
    explicit MeterBar (const char* label);

    // One refresh tick from a peak the audio thread publishes as a running
    // maximum: takes it and leaves −100 dB behind in the same exchange, so the
    // audio thread starts a fresh maximum, then feeds it.
    void takeFrom (std::atomic<float>& publishedDb);

    // One refresh tick with the peak (dB) published since the last one. The
    // bar falls 1.5 dB a tick and jumps up at once; the readout jumps up, holds
    // for 30 ticks, then falls 1 dB a tick. The meter repaints only when what
    // it shows has changed.
    void feed (float publishedDb);

    // What the bar and the readout show, in dB.
    float level() const { return levelDb; }
    float peak() const { return peakDb; }

    // The readout: the peak with one decimal, or "−∞" at −99 dB and below.
    juce::String readout() const;

    // Where a level sits along the bar: 0 at −60 dB (and below), 1 at +6 dB
    // (and above).
    static float fraction (float db);

    void paint (juce::Graphics&) override;

private:
    // Everything a paint takes from the ballistics.
    struct Shown
    {
        float fill;
        bool fillCold;
        float tick; // below 0: no tick
        juce::String readout;
        bool readoutCold;

        bool operator== (const Shown&) const;
    };

    struct Layout
    {
        bool horizontal;
        juce::Rectangle<int> label, readout, track;
    };

    Shown shown() const;
    Layout layout() const;
    Layout horizontalLayout() const;
    Layout verticalLayout() const;
    // The part of the track up to a fraction of its length, from its start.
    static juce::Rectangle<float> upTo (const Layout&, float fraction);
    // A line of a given thickness across the track at a fraction of its
    // length, reaching past the track's sides by the overhang.
    static juce::Rectangle<float> across (const Layout&, float fraction, float thickness, float overhang);
    void paintTexts (juce::Graphics&, const Layout&) const;
    void paintBar (juce::Graphics&, const Layout&) const;
    void paintMarks (juce::Graphics&, const Layout&) const;

    const char* label;
    float levelDb = -100.0f;
    float peakDb = -100.0f;
    int hold = 0;
    Shown onScreen = shown();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBar)
};
