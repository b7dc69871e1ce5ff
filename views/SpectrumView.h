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
    void setPoints (const std::vector<juce::Point<float>>& points);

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

    juce::TextEditor& editBox() { return edit; }
    int hoverHandle() const { return hover; }

private:
    struct Region
    {
        float left, right;
        int band;      // 0..2, or -1 for a gap
        int gapIndex;  // 0: after low, 1: after mid, 2: above high
    };

    bool isJoined (int pair, const double (&e)[5]) const;
    double hzAt (float x) const;
    void commitEdit();
    void closeEdit();
    void paintGrid (juce::Graphics&) const;
    void buildPaths (juce::Path& line, juce::Path& area) const;
    void paintRegions (juce::Graphics&, const double (&e)[5], const juce::Path& line, const juce::Path& area) const;
    void paintHandles (juce::Graphics&, const double (&e)[5]) const;

    TolvexAudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, 5> edgeParams {};
    std::array<std::atomic<float>*, 3> solo {};
    std::vector<juce::Point<float>> points;
    int hover = kNone, drag = kNone, edited = kNone;
    juce::TextEditor edit;
};
