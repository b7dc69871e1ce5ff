// The open editor's cost per 33 ms refresh tick, as a window pays it: the
// tick itself (analysis, meter ballistics, read-outs) and then the paint of
// every area the tick asked to repaint, through the framework's software
// renderer into an ARGB image of the window's pixels, each area cleared and
// the paint clipped to them the way the framework's X11 window does it.
// The whole editor at 1000 and 2000 px wide, and at 1000 px on a display of
// scale 2; with noise playing through the processor at x2, and in silence
// (the meters, the read-outs and the spectrum long come to rest). Producing
// the audio is not timed. Counters: the physical pixels and the areas
// repainted per tick.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RepaintRecorder.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 528;
constexpr int kBlocksPerTick = 3; // 1584 samples: 33 ms at 48 kHz
constexpr int kSettleTicks = 300; // long enough for a silent editor to come to rest

class AudioSource
{
public:
    AudioSource (TolvexAudioProcessor& p, bool noise) : processor (p), playing (noise)
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
    }

    // One tick's worth of blocks through the processor.
    void tick()
    {
        for (int b = 0; b < kBlocksPerTick; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, playing ? uniform (rng) : 0.0f);
            processor.processBlock (buffer, midi);
        }
    }

private:
    TolvexAudioProcessor& processor;
    const bool playing;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    std::mt19937 rng { 1 };
    std::uniform_real_distribution<float> uniform { -0.3f, 0.3f };
};

double pixelsOf (const juce::RectangleList<int>& dirty, float scale)
{
    double pixels = 0.0;
    for (const auto& area : dirty)
        pixels += (double) area.getWidth() * area.getHeight() * scale * scale;
    return pixels;
}

// Arguments: window width, display scale, noise (1) or silence (0).
void EditorTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const int width = (int) state.range (0);
    const float scale = (float) state.range (1);
    const bool noise = state.range (2) != 0;
    ui::applyFactory();
    ui::setLangEn (true);

    TolvexAudioProcessor processor;
    auto* quality = processor.apvts.getParameter (pid::calidad);
    quality->setValueNotifyingHost (quality->convertTo0to1 (1.0f));
    AudioSource audio (processor, noise);
    auto editor = std::make_unique<TolvexAudioProcessorEditor> (processor);
    editor->setSize (width, TolvexAudioProcessorEditor::heightFor (width));
    RepaintRecorder recorder (*editor);
    editor->setVisible (true);
    auto& panel = editor->content();

    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                       juce::roundToInt ((float) editor->getHeight() * scale), true);
    // The window's first paint, then the ticks until the editor is in its
    // steady state.
    repaintAreas (*editor, image, juce::RectangleList<int> (editor->getLocalBounds()), scale);
    for (int t = 0; t < kSettleTicks; ++t)
    {
        audio.tick();
        panel.refresh();
    }

    double pixels = 0.0, areas = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        audio.tick();
        recorder.clear();
        state.ResumeTiming();
        panel.refresh();
        repaintAreas (*editor, image, recorder.dirty(), scale);
        pixels += pixelsOf (recorder.dirty(), scale);
        areas += recorder.dirty().getNumRectangles();
    }
    const auto ticks = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["px_per_tick"] = pixels / ticks;
    state.counters["areas_per_tick"] = areas / ticks;
    state.SetLabel (std::to_string (width) + " px, scale " + std::to_string ((int) scale) + (noise ? ", noise" : ", silence"));
}
BENCHMARK (EditorTick)
    ->Args ({ 1000, 1, 1 })
    ->Args ({ 2000, 1, 1 })
    ->Args ({ 1000, 2, 1 })
    ->Args ({ 1000, 1, 0 })
    ->Args ({ 2000, 1, 0 })
    ->Args ({ 1000, 2, 0 })
    ->Unit (benchmark::kMillisecond);
} // namespace
