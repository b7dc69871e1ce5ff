#include "Oversampler.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// A sample far beyond any real signal (a glitching plug-in upstream, a
// corrupt file) in noise at -12 dBFS, played as a host plays it: 48 kHz,
// 512-sample blocks, single precision. Each case renders the same 0.19 s with
// and without the spike and checks:
//   - the output is finite;
//   - with CLIP on (level match off) no sample exceeds the ceiling by more
//     than the oversampling filters can add to a signal held within it;
//   - no block is silent unless it overlaps the stretch the spike covered;
//   - from +120 dBFS up, 100 ms after the spike every block is back within
//     0.5 dB (RMS, per channel) of the render without it, level match on or
//     off, and the published level-match correction agrees within 0.5 dB;
//   - bypassed, the output is the input delayed by the latency, bit for bit,
//     with 0 where a sample from +120 dBFS up came in.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 18;
constexpr int kTotal = kBlock * kBlocks;
constexpr int kSpikeBlock = 2;
constexpr int kSpikeOffset = 77; // the single sample's place in its block
constexpr double kNeverSignal = 1e6; // +120 dBFS: from here on a sample is no signal
constexpr int kRecoverySamples = 4800; // 100 ms
constexpr double kRecoveryDb = 0.5;
constexpr double kSilentRatio = 1e-3; // 60 dB below the render without the spike

struct Param
{
    std::string id;
    float value;
};

struct Setting
{
    const char* name;
    std::vector<Param> params;
};

// Every band at HEAT 18 dB, MELT 50 %, EVEN/ODD 30 %; LIFT 6 dB, SUB 50 %,
// CLIP on at the given ceiling; plus any extra parameters.
std::vector<Param> hot (float ceilingDb, std::vector<Param> extra = {})
{
    std::vector<Param> v { { "levantar", 6.0f }, { "lo_sub", 50.0f }, { "clip", 1.0f }, { "techo", ceilingDb } };
    for (const char* band : { "lo_", "mid_", "hi_" })
        for (const auto& [suffix, value] : { std::pair { "calor", 18.0f }, { "fundir", 50.0f }, { "par", 30.0f } })
            v.push_back ({ std::string (band) + suffix, value });
    v.insert (v.end(), extra.begin(), extra.end());
    return v;
}

const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table {
        { "defaults", {} },
        { "midHeat18", { { "mid_calor", 18.0f } } },
        { "lift6", { { "levantar", 6.0f } } },
        { "sub50", { { "lo_sub", 50.0f } } },
        { "clip0dB", { { "clip", 1.0f } } },
        { "hot", hot (0.0f) },
        { "hotMatch", hot (0.0f, { { "match", 1.0f } }) },
        { "hotCeilingMinus6dB", hot (-6.0f) },
        { "hotBypassed", hot (0.0f, { { "bypass", 1.0f } }) },
    };
    return table;
}

struct Shape
{
    const char* name;
    bool wholeBlock;
    bool bothChannels;
};

constexpr Shape kShapes[] { { "one sample, left", false, false },
                            { "one sample, both", false, true },
                            { "whole block, left", true, false },
                            { "whole block, both", true, true } };

constexpr double kSizes[] { 100.0, 1e6, 1e30, (double) FLT_MAX };

using Signal = std::array<std::vector<float>, 2>;

// Independent uniform noise per channel, RMS 0.25 (-12 dBFS).
const Signal& noise()
{
    static const Signal s = [] {
        Signal n;
        std::uint32_t state = 0x2545F491u;
        const double amplitude = 0.25 * std::sqrt (3.0);
        for (auto& ch : n)
        {
            ch.resize ((size_t) kTotal);
            for (float& x : ch)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                x = (float) (amplitude * (2.0 * state / 4294967295.0 - 1.0));
            }
        }
        return n;
    }();
    return s;
}

// First and last input sample the spike covers.
int spikeStart (const Shape& shape) { return kSpikeBlock * kBlock + (shape.wholeBlock ? 0 : kSpikeOffset); }
int spikeEnd (const Shape& shape) { return shape.wholeBlock ? (kSpikeBlock + 1) * kBlock - 1 : spikeStart (shape); }

Signal withSpike (double size, const Shape& shape)
{
    Signal s = noise();
    for (size_t ch = 0; ch < (shape.bothChannels ? 2u : 1u); ++ch)
        for (int i = spikeStart (shape); i <= spikeEnd (shape); ++i)
            s[ch][(size_t) i] = (float) size;
    return s;
}

// The most the down path of the 2^q oversampler can lift a signal held
// within +-1 at the oversampled rate: the sum of the magnitudes of its
// responses to one impulse at each of the 2^q oversampled phases, which is
// what one output sample gathers from the worst sign pattern.
double overshootBound (int q)
{
    if (q == 0)
        return 1.0;
    auto os = makeOversampler (q, kBlock);
    double sum = 0.0;
    for (int phase = 0; phase < (1 << q); ++phase)
    {
        os->reset();
        juce::AudioBuffer<double> b (2, kBlock);
        b.clear();
        double* const* up = os->processUp (b.getArrayOfReadPointers(), 2, kBlock);
        for (int ch = 0; ch < 2; ++ch)
            std::fill (up[ch], up[ch] + kBlock * os->factor(), 0.0);
        up[0][(16 << q) + phase] = 1.0;
        os->processDown (b.getArrayOfWritePointers(), 2, kBlock);
        for (int i = 0; i < kBlock; ++i)
            sum += std::abs (b.getSample (0, i));
    }
    return sum;
}

struct Render
{
    Signal out;
    float matchDb = 0.0f; // published correction after the last block
};

Render render (TolvexAudioProcessor& p, const Signal& in)
{
    p.prepareToPlay (kRate, kBlock);
    Render r;
    juce::AudioBuffer<float> b (2, kBlock);
    juce::MidiBuffer midi;
    for (auto& ch : r.out)
        ch.resize ((size_t) kTotal);
    for (int start = 0; start < kTotal; start += kBlock)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (in[(size_t) ch].data() + start, kBlock, b.getWritePointer (ch));
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (b.getReadPointer (ch), kBlock, r.out[(size_t) ch].data() + start);
    }
    r.matchDb = p.matchGainDb.load();
    return r;
}

double blockRms (const std::vector<float>& x, int block)
{
    double sum = 0.0;
    for (int i = block * kBlock; i < (block + 1) * kBlock; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / kBlock);
}

// Every shape at one quality, against the render without a spike; the
// processor already holds the setting.
void checkQuality (TolvexAudioProcessor& p, int settingIndex, int calidad)
{
    const bool clip = testsupport::getParam (p, pid::clip) > 0.5f;
    const bool match = testsupport::getParam (p, pid::match) > 0.5f;
    const bool bypass = testsupport::getParam (p, pid::bypass) > 0.5f;
    const double ceiling = std::pow (10.0, testsupport::getParam (p, pid::techo) / 20.0);
    const double limit = ceiling * overshootBound (calidad) * (1.0 + 1e-6); // + float rounding

    const Render clean = render (p, noise());
    const int latency = p.getLatencySamples();

    for (int k = 0; k < 4; ++k)
    {
        const Shape& shape = kShapes[k];
        const double size = kSizes[(k + settingIndex + calidad) % 4];
        SCOPED_TRACE ("spike " + juce::String (size).toStdString() + ", " + shape.name);
        const Render spiked = render (p, withSpike (size, shape));
        const bool neverSignal = size >= kNeverSignal;
        const int guardFrom = spikeStart (shape) + latency;
        const int guardTo = spikeEnd (shape) + latency;

        long long nonFinite = 0;
        double peak = 0.0;
        for (const auto& ch : spiked.out)
            for (const float y : ch)
            {
                nonFinite += std::isfinite (y) ? 0 : 1;
                peak = std::max (peak, (double) std::abs (y));
            }
        EXPECT_EQ (nonFinite, 0);
        if (clip && ! match && ! bypass)
        {
            EXPECT_LE (peak, limit);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < kBlocks; ++j)
            {
                const double a = blockRms (spiked.out[(size_t) ch], j);
                const double c = blockRms (clean.out[(size_t) ch], j);
                const bool overlapsGuard = (j + 1) * kBlock > guardFrom && j * kBlock <= guardTo;
                if (! overlapsGuard)
                {
                    EXPECT_GE (a, kSilentRatio * c) << "silent block " << j << ", channel " << ch;
                }
                if (neverSignal && j * kBlock >= guardTo + kRecoverySamples)
                {
                    EXPECT_NEAR (20.0 * std::log10 (a / c), 0.0, kRecoveryDb) << "block " << j << ", channel " << ch;
                }
            }

        if (neverSignal && match)
        {
            EXPECT_NEAR (spiked.matchDb, clean.matchDb, kRecoveryDb);
        }

        if (bypass)
        {
            const Signal in = withSpike (neverSignal ? 0.0 : size, shape);
            long long differing = 0;
            for (size_t ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kTotal; ++i)
                    differing += spiked.out[ch][(size_t) i] != (i < latency ? 0.0f : in[ch][(size_t) (i - latency)]);
            EXPECT_EQ (differing, 0);
        }
    }
}

class HugeSample : public ::testing::TestWithParam<int> // index into settings()
{
};
} // namespace

// One case per setting; each quality meets every shape, and the size turns
// with the shape, the setting and the quality, so every setting and quality
// meets every size and every size meets every shape.
TEST_P (HugeSample, IsStoppedAtTheInputAndLeavesNoTrace)
{
    const int settingIndex = GetParam();
    auto p = testsupport::makePrepared (kRate, kBlock);
    for (const auto& v : settings()[(size_t) settingIndex].params)
        testsupport::setParam (*p, juce::String (v.id), v.value);
    for (int calidad = 0; calidad < 3; ++calidad)
    {
        SCOPED_TRACE ("x" + std::to_string (1 << calidad));
        testsupport::setParam (*p, pid::calidad, (float) calidad);
        checkQuality (*p, settingIndex, calidad);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HugeSample, ::testing::Range (0, (int) settings().size()),
                          [] (const ::testing::TestParamInfo<int>& param) { return settings()[(size_t) param.param].name; });
