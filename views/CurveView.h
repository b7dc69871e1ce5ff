#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class TolvexAudioProcessor;

// One band's static transfer curve at its current settings: input across,
// output up, both spanning ±1.25 in units before the INPUT gain, with a dot
// where the band's signal now sits on the curve. The view takes the
// parameters and the band's level when it is made and on every refresh tick,
// so the curve follows a knob at the next tick instead of waiting for the
// engine's ramps.
class CurveView : public juce::Component
{
public:
    // band: 0 low, 1 mid, 2 high.
    CurveView (TolvexAudioProcessor& processor, int band);

    // The editor's refresh tick: takes the settings and the level, and
    // repaints the whole view when the curve changed, else only the dot's old
    // and new places when the dot moved, else nothing.
    void refresh();

    void paint (juce::Graphics&) override;

private:
    // The settings that shape the curve, read once per paint.
    struct Shape
    {
        double inputGain; // linear INPUT gain
        double drive;     // k, from HEAT
        double evenOdd;   // 0..1
        double hardness;  // 0..1
        int type;

        // The curve in the view's units: the input gain applied before it and
        // divided back out after, so INPUT alone never bends the line.
        double output (double x) const;

        bool operator== (const Shape&) const;
    };

    // The plot inside the margin and the mapping of values onto it.
    struct Plot
    {
        juce::Rectangle<float> area;

        float xOf (double value) const;
        // Values beyond the range sit on the top or bottom edge.
        float yOf (double value) const;
    };

    Shape readShape() const;
    float readLevel() const;
    Plot plot() const;
    juce::Rectangle<float> dotBounds (const Plot&, const Shape&, float level) const;
    void repaintDot (juce::Rectangle<float> dot);
    // The curve's outline, stroked once per shape, size and pixel scale.
    const juce::Path& curveOutline (const Plot&, const Shape&, float pixelScale);
    void paintBackground (juce::Graphics&) const;
    void paintAxes (juce::Graphics&, const Plot&) const;
    void paintUnityLine (juce::Graphics&, const Plot&) const;
    void paintCurve (juce::Graphics&, const Plot&, const Shape&);
    void paintOperatingDot (juce::Graphics&, const Plot&, const Shape&) const;

    TolvexAudioProcessor& processor;
    const int band;
    const std::atomic<float>& entrada;
    const std::atomic<float>& calor;
    const std::atomic<float>& par;
    const std::atomic<float>& dureza;
    const std::atomic<float>& tipo;
    Shape shape;
    float level;

    struct Outline
    {
        juce::Path path;
        Shape shape {};
        juce::Rectangle<float> area;
        float pixelScale = 0.0f;
    } outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveView)
};
