// One full repaint of the spectrum view at the editor's 1000 x 300 logical
// size, at display scale 1 and 2, with a full analysis curve and the default
// band edges.
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "SpectrumView.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
std::vector<juce::Point<float>> analysisCurve()
{
    std::vector<juce::Point<float>> points;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.029302236643492)
        points.push_back ({ (float) hz, (float) (-30.0 - 3.0 * std::log2 (hz / 1000.0) + 6.0 * std::sin (hz / 300.0)) });
    return points;
}

void SpectrumViewRepaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const float scale = (float) state.range (0);
    ui::applyFactory();
    TolvexLookAndFeel laf;
    laf.applyColours();
    TolvexAudioProcessor processor;
    SpectrumView view (processor);
    view.setLookAndFeel (&laf);
    view.setSize (1000, 300);
    view.setPoints (analysisCurve());

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * scale), juce::roundToInt (300 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 150));
    }
    view.setLookAndFeel (nullptr);
}
BENCHMARK (SpectrumViewRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
