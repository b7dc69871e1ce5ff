// Full paints of the curve view and the meter bar, as each refresh tick of the
// editor repaints them, at display scale 1 and 2.
#include "CurveView.h"
#include "MeterBar.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Fonts and the default look-and-feel need the framework's GUI side.
void initialiseGui()
{
    static juce::ScopedJuceInitialiser_GUI gui;
    ui::applyFactory();
}

void set (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Paints the component into an image of its size times the scale, the way a
// display of that scale asks for it, for as long as the benchmark runs.
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    const float scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)));
}

// A band at HEAT 12 dB with its signal well into the curve (dot drawn).
void CurveViewPaint (benchmark::State& state)
{
    initialiseGui();
    auto processor = std::make_unique<TolvexAudioProcessor>();
    set (*processor, pid::band (1, "calor"), 12.0f);
    set (*processor, pid::band (1, "par"), 30.0f);
    processor->bandLevel[1].store (0.6f);
    CurveView view (*processor, 1);
    view.setSize (150, 110);
    paintRepeatedly (state, view);
}
BENCHMARK (CurveViewPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The editor's horizontal meter (216 × 14) and a vertical one (20 × 200),
// with a held peak and a bar part way down.
void MeterBarPaint (benchmark::State& state, int w, int h)
{
    initialiseGui();
    MeterBar meter ("OUT");
    meter.setSize (w, h);
    meter.feed (-3.0f);
    for (int i = 0; i < 5; ++i)
        meter.feed (-100.0f);
    paintRepeatedly (state, meter);
}
BENCHMARK_CAPTURE (MeterBarPaint, horizontal_216x14, 216, 14)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (MeterBarPaint, vertical_20x200, 20, 200)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
