// Sleep on silence: a processor whose engine rests on digital silence skips
// it, and must sound and meter exactly like one that never sleeps. Each case
// plays a script through two processors, one allowed to sleep and one not,
// and compares every output sample bit for bit, the meters, the per-band
// levels, the spectrum queue and the latency after every block.
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// A low rate keeps the long silences cheap; the detectors' times are in
// seconds, so the engine needs as many seconds of silence to rest.
constexpr double kRate = 16000.0;
constexpr int kBlock = 256;
constexpr int kSilentBlocks = 1100; // about 17.6 s: enough for every detector to decay

enum class Input
{
    music,
    silence,
    onset, // silence, then music from sample 100 of the block
    negativeZero, // silence written as -0.0
};

struct Phase
{
    int blocks;
    Input input;
    const char* param = nullptr; // set at the start of the phase
    float value = 0.0f;
};

struct SleepCase
{
    const char* name;
    int channels;
    int quality;
    std::vector<Phase> script;
    int leastAsleep; // blocks the sleeper must sleep through
};

void applyHot (TolvexAudioProcessor& p, int quality)
{
    for (const char* band : { "lo_", "mid_", "hi_" })
    {
        setParam (p, juce::String (band) + "calor", 18.0f);
        setParam (p, juce::String (band) + "fundir", 50.0f);
        setParam (p, juce::String (band) + "par", 30.0f);
    }
    setParam (p, "levantar", 6.0f);
    setParam (p, "lo_sub", 50.0f);
    setParam (p, "clip", 1.0f);
    setParam (p, "match", 1.0f);
    setParam (p, "calidad", (float) quality);
}

void fill (juce::AudioBuffer<float>& b, Input input, int block, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = (block * kBlock + i) / kRate;
            const bool sounding = input == Input::music || (input == Input::onset && i >= 100);
            const float quiet = input == Input::negativeZero ? -0.0f : 0.0f;
            b.setSample (ch, i, sounding ? (float) (0.4 * std::sin (2.0 * 3.141592653589793 * 110.0 * t + ch)) + noise (rng) : quiet);
        }
}

std::vector<float> drain (juce::AbstractFifo& fifo, const std::vector<float>& data)
{
    std::vector<float> out ((size_t) fifo.getNumReady());
    const auto scope = fifo.read ((int) out.size());
    std::copy_n (data.begin() + scope.startIndex1, scope.blockSize1, out.begin());
    std::copy_n (data.begin() + scope.startIndex2, scope.blockSize2, out.begin() + scope.blockSize1);
    return out;
}

class Sleep : public ::testing::TestWithParam<SleepCase>
{
};
} // namespace

TEST_P (Sleep, SoundsAndMetersExactlyAsAwake)
{
    const SleepCase& c = GetParam();
    auto sleeper = makePrepared (kRate, kBlock, c.channels);
    auto awake = makePrepared (kRate, kBlock, c.channels);
    awake->allowSleep (false);
    for (auto* p : { sleeper.get(), awake.get() })
    {
        applyHot (*p, c.quality);
        p->prepareToPlay (kRate, kBlock);
    }

    std::mt19937 rng (7);
    juce::AudioBuffer<float> a (c.channels, kBlock), b (c.channels, kBlock);
    juce::MidiBuffer midi;
    int block = 0, asleep = 0;
    std::size_t allocations = 0;
    for (const Phase& phase : c.script)
    {
        if (phase.param != nullptr)
            for (auto* p : { sleeper.get(), awake.get() })
                setParam (*p, phase.param, phase.value);
        for (int k = 0; k < phase.blocks; ++k, ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            fill (a, phase.input, block, rng);
            b.makeCopyOf (a, true);
            {
                alloccount::Scope scope;
                sleeper->processBlock (a, midi);
                allocations += scope.count();
            }
            awake->processBlock (b, midi);
            asleep += sleeper->asleep() ? 1 : 0;
            ASSERT_FALSE (awake->asleep());
            if (phase.input != Input::silence && phase.input != Input::negativeZero)
            {
                ASSERT_FALSE (sleeper->asleep()) << "a block with sound runs the engine";
            }

            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * kBlock), 0) << "channel " << ch;
            ASSERT_EQ (sleeper->inPeakDb.exchange (-100.0f), awake->inPeakDb.exchange (-100.0f));
            ASSERT_EQ (sleeper->outPeakDb.exchange (-100.0f), awake->outPeakDb.exchange (-100.0f));
            ASSERT_EQ (sleeper->outTruePeakDb.exchange (-100.0f), awake->outTruePeakDb.exchange (-100.0f));
            ASSERT_EQ (sleeper->matchGainDb.load(), awake->matchGainDb.load());
            for (int band = 0; band < 3; ++band)
                ASSERT_EQ (sleeper->bandLevel[(size_t) band].load(), awake->bandLevel[(size_t) band].load()) << "band " << band;
            ASSERT_EQ (drain (sleeper->spectrumFifo, sleeper->spectrumData), drain (awake->spectrumFifo, awake->spectrumData));
            sleeper->handleAsyncUpdate();
            awake->handleAsyncUpdate();
            ASSERT_EQ (sleeper->getLatencySamples(), awake->getLatencySamples());
        }
    }
    EXPECT_GE (asleep, c.leastAsleep);
    if (alloccount::available())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Scripts, Sleep,
    ::testing::Values (
        SleepCase { "SilenceAndOnsetAtX1", 2, 0, { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 1, Input::onset }, { 30, Input::music } }, 100 },
        SleepCase { "SilenceAndOnsetAtX2", 2, 1, { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 1, Input::onset }, { 30, Input::music } }, 100 },
        SleepCase { "SilenceAndOnsetAtX4", 2, 2, { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 1, Input::onset }, { 30, Input::music } }, 100 },
        SleepCase { "Mono", 1, 1, { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 1, Input::onset }, { 30, Input::music } }, 100 },
        SleepCase { "BypassFadesWhileAsleep", 2, 1,
                    { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 60, Input::silence, "bypass", 1.0f },
                      { 60, Input::silence, "bypass", 0.0f }, { 30, Input::music } }, 200 },
        SleepCase { "QualitySwitchesWhileAsleep", 2, 1,
                    { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 60, Input::silence, "calidad", 2.0f },
                      { 60, Input::silence, "calidad", 0.0f }, { 30, Input::music, "calidad", 1.0f } }, 200 },
        SleepCase { "ParameterMovesWhileAsleep", 2, 1,
                    { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 60, Input::silence, "mid_calor", 6.0f },
                      { 60, Input::silence, "xlow", 400.0f }, { 1, Input::onset }, { 30, Input::music } }, 200 },
        // Controls the engine does not see move while it sleeps: OUTPUT ramps,
        // the level match relaxes and restarts.
        SleepCase { "OutputAndMatchMoveWhileAsleep", 2, 1,
                    { { 40, Input::music }, { kSilentBlocks, Input::silence }, { 60, Input::silence, "salida", -6.0f },
                      { 60, Input::silence, "match", 0.0f }, { 60, Input::silence, "match", 1.0f },
                      { 1, Input::onset }, { 30, Input::music } }, 300 },
        // Bypassed, the output is the dry signal, whose zeros keep their sign.
        SleepCase { "NegativeZeroSilenceBypassed", 2, 1,
                    { { 40, Input::music }, { kSilentBlocks, Input::negativeZero }, { 60, Input::negativeZero, "bypass", 1.0f },
                      { 60, Input::negativeZero, "bypass", 0.0f }, { 1, Input::onset }, { 30, Input::music } }, 200 }),
    [] (const auto& param) { return std::string (param.param.name); });
