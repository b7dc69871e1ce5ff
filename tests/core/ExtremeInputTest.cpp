#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Extreme but legal input: full-scale square waves, DC steps, +12 dBFS peaks
// in floating point, every host rate from 8 kHz to 384 kHz, block lengths
// from 1 to 8192, mono and stereo, single and double precision. The output
// must stay finite, bounded, and fall silent again after the input stops.
//
// The bound, as a multiple of the input peak, holds whether the band engine
// shapes or passes through:
//   x4    LIFT, the only gain the settings below leave above unity (+12 dB);
//   x2.5  the linear path re-phasing a square's harmonics: the crossover sums
//         to an all-pass (a +-1 square through second-order all-passes at the
//         default split points, 180, 180, 3200, 3200 and 20000 Hz, peaks at
//         about 2), plus the oversampling filters' ripple on steps;
//   x2    shaping and SUB together add at most about the band's own level
//         (saturating curves, compensated fundamental, a sub tone as loud as
//         the low band).
// That is 20 times the input peak: +38 dBFS for a +12 dBFS input, inside
// +40 dBFS. With CLIP on, the clipped share is at most the ceiling and the
// unprocessed remainder above the high band at most the linear path's
// overshoot, so the same bound holds. Level match and OUTPUT stay at unity
// here: they are the processor's own plain gains.
namespace
{
constexpr double kGainBudget = 20.0;

enum class Signal { square, dcSteps, hotSquare, hotImpulses };

struct SignalInfo
{
    const char* name;
    double peak;
};

SignalInfo infoOf (Signal s)
{
    switch (s)
    {
        case Signal::square: return { "full-scale square 997 Hz", 1.0 };
        case Signal::dcSteps: return { "full-scale DC, sign flipped every 0.1 s", 1.0 };
        case Signal::hotSquare: return { "+12 dBFS square 61 Hz", 4.0 };
        case Signal::hotImpulses: return { "+12 dBFS single-sample impulses", 4.0 };
    }
    return { "", 0.0 };
}

double sampleOf (Signal s, long long i, double rate, int channel)
{
    const double t = (double) i / rate;
    switch (s)
    {
        case Signal::square: return std::fmod (t * 997.0, 1.0) < 0.5 ? 1.0 : -1.0;
        case Signal::dcSteps: return (long long) (t * 10.0) % 2 == 0 ? 1.0 : -1.0;
        case Signal::hotSquare: return (std::fmod (t * 61.0, 1.0) < 0.5) == (channel == 0) ? 4.0 : -4.0;
        case Signal::hotImpulses: return i % 997 == 0 ? (i % 2 == 0 ? 4.0 : -4.0) : 0.0;
    }
    return 0.0;
}

enum class Config { neutral, hotClipOff, hotClipOn };

const char* nameOf (Config s)
{
    switch (s)
    {
        case Config::neutral: return "defaults";
        case Config::hotClipOff: return "HEAT 24 dB, MELT, EVEN, hardness, LIFT 12 dB, SUB, CLIP off";
        case Config::hotClipOn: return "the same with CLIP on at -6 dB";
    }
    return "";
}

void apply (TolvexAudioProcessor& p, Config s)
{
    using testsupport::setParam;
    if (s == Config::neutral)
        return;
    for (int b = 0; b < 3; ++b)
    {
        setParam (p, pid::band (b, "calor"), 24.0f);
        setParam (p, pid::band (b, "fundir"), 50.0f * (float) b);
        setParam (p, pid::band (b, "par"), 50.0f);
        setParam (p, pid::band (b, "tipo"), (float) (3 * b + 2));
    }
    setParam (p, pid::band (2, "modo"), 1.0f);
    setParam (p, pid::dureza, 100.0f);
    setParam (p, pid::levantar, 12.0f);
    setParam (p, pid::sub, 100.0f);
    if (s == Config::hotClipOn)
    {
        setParam (p, pid::clip, 1.0f);
        setParam (p, pid::techo, -6.0f);
    }
}

struct Case
{
    double rate;
    int block;
    int channels;
    Signal signal;
    Config config;
    int calidad;
    bool doublePrecision;
};

struct Outcome
{
    long long nonFinite = 0;
    double peak = 0.0;     // largest output magnitude while the signal plays
    double tailPeak = 0.0; // largest output magnitude at the end of the silence after it
};

template <typename Sample>
Outcome render (TolvexAudioProcessor& p, const Case& c, double signalSeconds, double silenceSeconds, double tailSeconds)
{
    const long long signalLength = (long long) (signalSeconds * c.rate);
    const long long total = signalLength + (long long) (silenceSeconds * c.rate);
    const long long tailStart = total - (long long) (tailSeconds * c.rate);
    juce::AudioBuffer<Sample> buffer (c.channels, c.block);
    juce::MidiBuffer midi;
    Outcome out;
    for (long long start = 0; start < total; start += c.block)
    {
        const int n = (int) std::min<long long> (c.block, total - start);
        juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample (ch, i, start + i < signalLength ? (Sample) sampleOf (c.signal, start + i, c.rate, ch) : Sample (0));
        p.processBlock (view, midi);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double y = (double) view.getSample (ch, i);
                if (! std::isfinite (y))
                {
                    ++out.nonFinite;
                    continue;
                }
                if (start + i < signalLength)
                    out.peak = std::max (out.peak, std::abs (y));
                else if (start + i >= tailStart)
                    out.tailPeak = std::max (out.tailPeak, std::abs (y));
            }
    }
    return out;
}
} // namespace

TEST (ExtremeInput, OutputStaysFiniteBoundedAndFallsSilent)
{
    const double rates[] { 8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
    const int blocks[] { 1, 7, 64, 512, 4096, 8192 };
    const Signal signals[] { Signal::square, Signal::dcSteps, Signal::hotSquare, Signal::hotImpulses };
    const Config configs[] { Config::neutral, Config::hotClipOff, Config::hotClipOn };

    // Every rate meets every signal; block length, channel count, settings,
    // quality and precision rotate with different periods (r = k + k / 4
    // shifts the rotation from one rate to the next), so every pair of values
    // of any two of these five and the signal occurs at least once.
    int k = 0;
    for (const double rate : rates)
        for (const Signal signal : signals)
        {
            const int r = k + k / 4;
            const Case c { rate, blocks[r % 6], 1 + (k / 5) % 2, signal, configs[(k / 7) % 3], (k / 3) % 3, r / 2 % 2 == 1 };
            ++k;
            const auto info = infoOf (c.signal);
            SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, block " + std::to_string (c.block) + ", "
                          + std::to_string (c.channels) + " ch, " + info.name + ", " + nameOf (c.config) + ", calidad "
                          + std::to_string (c.calidad) + (c.doublePrecision ? ", double" : ", float"));

            auto p = testsupport::makePrepared (c.rate, c.block, c.channels);
            apply (*p, c.config);
            testsupport::setParam (*p, pid::calidad, (float) c.calidad);
            p->prepareToPlay (c.rate, c.block);

            const auto out = c.doublePrecision ? render<double> (*p, c, 0.25, 1.0, 0.05)
                                               : render<float> (*p, c, 0.25, 1.0, 0.05);
            EXPECT_EQ (out.nonFinite, 0);
            EXPECT_LE (out.peak, kGainBudget * info.peak);
            EXPECT_GT (out.peak, 0.1); // the signal came through, the block was not silenced
            EXPECT_LT (out.tailPeak, 1e-3); // nothing rings on or runs away
        }
}
