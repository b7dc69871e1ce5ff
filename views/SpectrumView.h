#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

class TolvexAudioProcessor;

// The five band edges as the engine uses them: sanitised, within 20 Hz ..
// 20 kHz, in order and with the least spacings.
void bandEdges (TolvexAudioProcessor& processor, double (&edges)[5]);

// The output spectrum behind the three bands, the unprocessed gaps and five
// draggable band-edge handles. A drag moves the edges as one host gesture;
// joined pairs move together unless Shift pulls them apart; a double-click on
// a handle opens a box to type the frequency.
class SpectrumView : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    // Handles 0..4 are the edges; 5 and 7 the joined pairs 0+1 and 2+3.
    static constexpr int kNone = -1, kLowPair = 5, kHighPair = 7;

    explicit SpectrumView (TolvexAudioProcessor& processor);

    // The latest analysis: (frequency Hz, level dB) points. Keeps its storage.
    // Repaints only the pixels the curve's move can change: in each narrow
    // strip of the plot, the rows between the old and the new curve there
    // (below both, the fill is the same); nothing in a strip where the curve
    // stands still, so nothing at all for a silent spectrum below the plot's
    // floor. A curve whose points move sideways (a new rate) repaints all it
    // covered and covers.
    void setPoints (const std::vector<juce::Point<float>>& points);

    // The editor's refresh tick: repaints the whole view when a band edge or
    // a solo switch has changed since the last tick (automation, undo, a
    // preset), as these move the regions, handles and labels.
    void refresh();

    juce::Rectangle<float> plot() const;
    float xOf (double hz) const;
    float yOf (double db) const;

    int handleAt (bool shift, float x) const;
    void moveHandle (int handle, double hz);
    void gesture (bool begins);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // An area the view's paint covers with opaque pixels at any display
    // scale: its parent need not paint underneath.
    juce::Rectangle<int> opaqueArea() const;

    juce::TextEditor& editBox() { return edit; }
    int hoverHandle() const { return hover; }

private:
    // The six x-intervals between the plot's left edge, the five edges and its
    // right edge: even ones are the bands, odd ones the gaps after low, after
    // mid and above high.
    struct Regions
    {
        float bounds[7] {};
        bool soloed[3] {};
        bool anySolo = false;

        bool isActive (int interval) const;
    };

    struct BackdropKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        Regions regions;
        bool english = false;
        std::array<juce::Colour, 6> colours;

        bool operator== (const BackdropKey&) const;
    };

    bool isJoined (int pair, const double (&e)[5]) const;
    double hzAt (float x) const;
    void commitEdit();
    void closeEdit();
    Regions regionsFor (const double (&e)[5]) const;
    static juce::Colour regionColour (int interval);
    static float lineAlpha (const Regions&, int interval);
    void paintBackdrop (juce::Graphics&, const Regions&);
    void paintBackdropImage (juce::Graphics&, juce::Rectangle<float> inner) const;
    void paintGrid (juce::Graphics&) const;
    void paintTintsAndNames (juce::Graphics&, const Regions&) const;
    bool placeCurve();
    juce::Rectangle<int> curveArea (const std::vector<juce::Point<float>>& curve) const;
    void repaintMovedStrips (const std::vector<juce::Point<float>>& before);
    juce::Rectangle<int> movedRows (const std::vector<juce::Point<float>>& before, size_t& first, int left, int right) const;
    void buildPaths (juce::Path& line, juce::Path& area) const;
    void paintSpectrum (juce::Graphics&, const Regions&, const juce::Path& outline, const juce::Path& area) const;
    void paintHandles (juce::Graphics&, const double (&e)[5]) const;

    TolvexAudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, 5> edgeParams {};
    std::array<std::atomic<float>*, 3> solo {};
    std::vector<juce::Point<float>> points;
    std::vector<juce::Point<float>> placed; // the points on screen
    std::vector<juce::Point<float>> previous; // placed before the latest points
    std::array<double, 5> seenEdges {};
    std::array<bool, 3> seenSolo {};
    int hover = kNone, drag = kNone, edited = kNone;
    juce::TextEditor edit;
    juce::Image backdrop;
    BackdropKey backdropKey;
};
