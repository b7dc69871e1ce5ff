#include "ParameterIds.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kOrder = 14; // 16384-point analysis
constexpr int kLength = 1 << kOrder;

// A 7 kHz sine driven into a hard clip in the high band (STEEL, HEAT 24 dB,
// MELT 100 %) through the whole processor at one quality; returns the ratio in
// dB of everything below 20 kHz that is not 7 kHz or one of its harmonics to
// the 7 kHz fundamental. 48 / 7 is not whole, so aliases miss the harmonics'
// bins; everything else the clip makes is aliasing.
double aliasingDb (int calidad)
{
    TolvexAudioProcessor p;
    TolvexAudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    p.setBusesLayout (layout);
    setParam (p, pid::calidad, (float) calidad);
    setParam (p, pid::band (2, "calor"), 24.0f);
    setParam (p, pid::band (2, "fundir"), 100.0f);
    setParam (p, pid::band (2, "tipo"), 9.0f);
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);

    // One second to settle, then the analysed stretch.
    const int total = 48000 + kLength;
    std::vector<float> out ((size_t) total);
    juce::AudioBuffer<float> block (1, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            block.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 7000.0 * (start + i) / kRate)));
        p.processBlock (block, midi);
        for (int i = 0; i < kBlock && start + i < total; ++i)
            out[(size_t) (start + i)] = block.getSample (0, i);
    }

    // Blackman-Harris window: its sidelobes (-92 dB) stay under what is measured.
    std::vector<float> data ((size_t) (2 * kLength), 0.0f);
    for (int i = 0; i < kLength; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * i / kLength;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * out[(size_t) (total - kLength + i)]);
    }
    juce::dsp::FFT (kOrder).performFrequencyOnlyForwardTransform (data.data());

    const double binHz = kRate / kLength;
    double fundamental = 0.0, other = 0.0;
    for (int k = (int) (200.0 / binHz); k < (int) (20000.0 / binHz); ++k)
    {
        const double hz = k * binHz;
        const double nearest = 7000.0 * std::round (hz / 7000.0);
        const double power = (double) data[(size_t) k] * data[(size_t) k];
        if (std::abs (hz - 7000.0) < 8 * binHz)
            fundamental += power;
        else if (std::abs (hz - nearest) >= 8 * binHz)
            other += power;
    }
    return 10.0 * std::log10 (other / fundamental);
}
} // namespace

TEST (ProcessorAntiAliasing, FourTimesOversamplingAliasesLessThanNone)
{
    const double x1 = aliasingDb (0);
    const double x4 = aliasingDb (2);
    EXPECT_LT (x4, x1 - 20.0) << "x1 " << x1 << " dB, x4 " << x4 << " dB";
}
