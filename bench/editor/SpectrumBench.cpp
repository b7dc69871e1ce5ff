// The spectrum analyser's share of one editor tick at 48 kHz: 33 ms of audio
// (1584 samples) drained from the processor's queue, the 4096-point frames
// that fall due (one or two, 1.55 on average), the 240 display bins and the
// points. Filling the queue, the audio thread's job, is not timed.
#include "PluginProcessor.h"
#include "Spectrum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kTickSamples = 1584;

// One second of noise, taken a tick at a time.
std::vector<float> material()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x ((size_t) kRate);
    for (auto& v : x)
        v = uniform (rng);
    return x;
}

void writeToQueue (TolvexAudioProcessor& p, const float* x, int count)
{
    const auto scope = p.spectrumFifo.write (count);
    std::copy (x, x + scope.blockSize1, p.spectrumData.begin() + scope.startIndex1);
    std::copy (x + scope.blockSize1, x + scope.blockSize1 + scope.blockSize2, p.spectrumData.begin() + scope.startIndex2);
}

void SpectrumEditorTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework; // the processor owns a timer
    TolvexAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, 512);
    Spectrum spectrum;
    std::vector<juce::Point<float>> points;
    points.reserve (SpectrumBins::kCount);
    const auto source = material();
    const int ticksInSource = (int) source.size() / kTickSamples;

    int tick = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        writeToQueue (processor, source.data() + (tick++ % ticksInSource) * kTickSamples, kTickSamples);
        state.ResumeTiming();
        spectrum.process (processor);
        spectrum.readPoints (points);
        benchmark::DoNotOptimize (points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (SpectrumEditorTick)->Unit (benchmark::kMicrosecond);

// One frame's transform alone, for comparison.
void SpectrumFftFrame (benchmark::State& state)
{
    const int size = Spectrum::kSizes[Spectrum::kSizeIndex];
    SpectrumFft fft;
    fft.build (size);
    const auto source = material();
    std::vector<std::complex<double>> work ((size_t) size);
    for (auto _ : state)
    {
        for (int n = 0; n < size; ++n)
            work[(size_t) n] = { source[(size_t) n], 0.0 };
        fft.transform (work.data());
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (SpectrumFftFrame)->Unit (benchmark::kMicrosecond);
} // namespace
