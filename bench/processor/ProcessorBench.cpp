// Whole-processor speed: TolvexAudioProcessor::processBlock as a host calls
// it, 32-bit stereo blocks of 512 samples at 48 kHz, for each quality, with
// default settings and with a hot setting that drives every unit; the hot
// setting with loud noise, the same noise 90 dB lower and digital silence;
// and 32 instances at once, some playing and the others silent.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPi = 3.141592653589793;

void set (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void applyHotSetting (TolvexAudioProcessor& p)
{
    for (int b = 0; b < 3; ++b)
    {
        set (p, pid::band (b, "calor"), 18.0f);
        set (p, pid::band (b, "fundir"), 50.0f);
        set (p, pid::band (b, "par"), 30.0f);
    }
    set (p, pid::levantar, 6.0f);
    set (p, pid::sub, 50.0f);
    set (p, pid::clip, 1.0f);
}

// One block of music-like stereo material around -10 dBFS: a bass line, a
// mid tone, a bright tone and some noise.
juce::AudioBuffer<float> material()
{
    juce::AudioBuffer<float> x (2, kBlock);
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = i / kRate;
            x.setSample (c, i, (float) (0.15 * std::sin (2 * kPi * 93.75 * t + c) + 0.1 * std::sin (2 * kPi * 937.5 * t)
                                        + 0.05 * std::sin (2 * kPi * 5062.5 * t + 2 * c) + 0.02 * noise (rng)));
        }
    return x;
}

// Blocks of stereo noise, peaks at -12 dBFS times gain; silence for gain 0.
std::vector<juce::AudioBuffer<float>> noise (double gain)
{
    std::vector<juce::AudioBuffer<float>> blocks (16, juce::AudioBuffer<float> (2, kBlock));
    std::mt19937 rng (2);
    std::uniform_real_distribution<double> u (-0.25, 0.25);
    for (auto& b : blocks)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                b.setSample (c, i, (float) (gain * u (rng)));
    return blocks;
}

void prepare (TolvexAudioProcessor& p)
{
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
}

// Processes blocks until the benchmark has its figure. The counter is seconds
// of audio per second of CPU time: how many times faster than real time the
// whole processor runs.
void run (benchmark::State& state, TolvexAudioProcessor& p)
{
    prepare (p);

    const auto source = material();
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                        benchmark::Counter::kIsRate);
}

void ProcessorRealTime (benchmark::State& state)
{
    TolvexAudioProcessor p;
    set (p, pid::calidad, (float) state.range (0));
    if (state.range (1) != 0)
        applyHotSetting (p);
    run (state, p);
}
BENCHMARK (ProcessorRealTime)->ArgNames ({ "quality", "hot" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

// The same with the output's true peak read, as while the editor is open.
void ProcessorRealTimeRead (benchmark::State& state)
{
    TolvexAudioProcessor p;
    const TolvexAudioProcessor::TruePeakReader reader { p };
    set (p, pid::calidad, (float) state.range (0));
    if (state.range (1) != 0)
        applyHotSetting (p);
    run (state, p);
}
BENCHMARK (ProcessorRealTimeRead)->ArgNames ({ "quality", "hot" })->Args ({ 0, 0 })->Args ({ 1, 1 });

// The two crossover phases side by side ("fase" 0: minimum, 1: linear) at
// each quality, default and hot.
void ProcessorPhase (benchmark::State& state)
{
    TolvexAudioProcessor p;
    set (p, pid::fase, (float) state.range (0));
    set (p, pid::calidad, (float) state.range (1));
    if (state.range (2) != 0)
        applyHotSetting (p);
    run (state, p);
}
BENCHMARK (ProcessorPhase)->ArgNames ({ "phase", "quality", "hot" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 }, { 0, 1 } });

// The hot setting at x2 with every band on one curve type.
void ProcessorHotByCurve (benchmark::State& state)
{
    TolvexAudioProcessor p;
    set (p, pid::calidad, 1.0f);
    applyHotSetting (p);
    for (int b = 0; b < 3; ++b)
        set (p, pid::band (b, "tipo"), (float) state.range (0));
    run (state, p);
}
BENCHMARK (ProcessorHotByCurve)->ArgName ("type")->DenseRange (0, 9);

// The hot setting at each quality with noise at full level (0), 90 dB lower
// (1) and digital silence (2), each after a second of it (a processor that
// has heard nothing but silence rests from its first block on).
void ProcessorHotByInput (benchmark::State& state)
{
    TolvexAudioProcessor p;
    set (p, pid::calidad, (float) state.range (0));
    applyHotSetting (p);
    prepare (p);
    const double gains[] { 1.0, std::pow (10.0, -90.0 / 20.0), 0.0 };
    const auto source = noise (gains[state.range (1)]);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::size_t k = 0;
    const auto next = [&] {
        buffer.makeCopyOf (source[k++ % source.size()], true);
        p.processBlock (buffer, midi);
    };
    for (int i = 0; i < (int) (kRate / kBlock); ++i)
        next();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK (ProcessorHotByInput)->ArgNames ({ "quality", "input" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 } });

// 32 instances at x2 with the hot setting, of which the first `playing`
// play the music-like material and the others get digital silence. The
// counter is the real-time factor of all 32 together.
void ProcessorInstances (benchmark::State& state)
{
    constexpr int kInstances = 32;
    const int playing = (int) state.range (0);
    std::vector<std::unique_ptr<TolvexAudioProcessor>> instances;
    for (int i = 0; i < kInstances; ++i)
    {
        instances.push_back (std::make_unique<TolvexAudioProcessor>());
        set (*instances.back(), pid::calidad, 1.0f);
        applyHotSetting (*instances.back());
        prepare (*instances.back());
    }
    const auto music = material();
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto all = [&] {
        for (int i = 0; i < kInstances; ++i)
        {
            if (i < playing)
                buffer.makeCopyOf (music, true);
            else
                buffer.clear();
            instances[(std::size_t) i]->processBlock (buffer, midi);
        }
    };
    for (int i = 0; i < 10; ++i)
        all();
    for (auto _ : state)
    {
        all();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK (ProcessorInstances)->ArgName ("playing")->Arg (32)->Arg (8)->Arg (0)->Unit (benchmark::kMillisecond);
} // namespace

// The processor owns a timer, which needs the message manager.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
