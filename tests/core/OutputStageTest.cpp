// The processor's output stage: bypass crossfade and alignment, level match,
// the quality-switch fade with its latency report, peak and true-peak meters,
// the spectrum queue, and the loudness pre-filter.
#include "KWeighting.h"
#include "OutputStage.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

// Counts the latency changes a host would be told about.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};

// Plays a two-channel signal given sample by sample through a processor,
// block by block, keeping the whole input and output.
struct Player
{
    TolvexAudioProcessor& p;
    int block;
    std::function<double (int ch, long n)> signal;
    std::vector<double> in[2], out[2];

    // Processes one block; returns the index of its first sample.
    long next()
    {
        const long start = (long) in[0].size();
        juce::AudioBuffer<double> b (2, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double x = signal (ch, start + i);
                b.setSample (ch, i, x);
                in[ch].push_back (x);
            }
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                out[ch].push_back (b.getSample (ch, i));
        return start;
    }

    // The input delayed by d samples, silence before the start.
    double dry (int ch, long n, int d) const { return n >= d ? in[ch][(size_t) (n - d)] : 0.0; }
};

// A processor with the given parameters set before it is prepared.
std::unique_ptr<TolvexAudioProcessor> preparedWith (double rate, int block,
                                                    std::initializer_list<std::pair<const char*, float>> params,
                                                    int channels = 2)
{
    auto p = makePrepared (rate, block, channels);
    for (const auto& [id, value] : params)
        setParam (*p, id, value);
    p->prepareToPlay (rate, block);
    return p;
}

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

// With "bypass" on from prepare, the output is the input delayed by the
// reported latency, bit for bit: no fade-in, no level match, no OUTPUT gain.
TEST (OutputStage, BypassFromPrepareIsTheInputDelayedByTheLatency)
{
    struct Case { int calidad; int block; int latency; int fase = 0; } cases[] {
        { 0, 32, 0 }, { 1, 32, 49 }, { 2, 32, 61 }, { 0, 500, 0 }, { 1, 500, 49 }, { 2, 500, 61 },
        { 0, 32, 5120, 1 }, { 1, 500, 5169, 1 }, { 2, 500, 5181, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "calidad " << c.calidad << ", block " << c.block << ", fase " << c.fase);
        auto p = preparedWith (44100, c.block, { { "bypass", 1 }, { "calidad", (float) c.calidad }, { "salida", 6 },
                                                { "match", 1 }, { "mid_calor", 12 }, { "fase", (float) c.fase } });
        ASSERT_EQ (p->getLatencySamples(), c.latency);

        juce::Random random (17);
        std::vector<double> noise ((size_t) (4000 + c.latency));
        for (auto& x : noise)
            x = random.nextDouble() * 1.6 - 0.8;
        Player player { *p, c.block, [&] (int ch, long n) { return ch == 0 ? noise[(size_t) n] : -0.5 * noise[(size_t) n]; }, {}, {} };
        while (player.in[0].size() + (size_t) c.block <= noise.size())
            player.next();

        for (int ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < player.out[ch].size(); ++n)
                ASSERT_EQ (player.out[ch][n], player.dry (ch, (long) n, c.latency)) << "channel " << ch << " sample " << n;
    }
}

// Switching "bypass" while playing mixes towards the dry signal linearly over
// 0.01 * rate samples, ends exactly on the dry (or processed) signal, and
// leaves the reported latency alone. A twin processor that is never bypassed
// supplies the processed signal w, so the mix m = (out - w) / (dry - w) is
// measured directly; OUTPUT at -24 dB keeps dry and w far apart.
TEST (OutputStage, BypassSwitchCrossfadesLinearlyOverTenMilliseconds)
{
    // Both crossover phases; the linear one delays the processed signal by
    // 5120 samples more, so the first passage waits for it.
    for (const int fase : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "fase " << fase);
        const double rate = 48000.0;
        const int block = 256, fade = 480, latency = fase == 0 ? 49 : 5169;
        auto p = preparedWith (rate, block, { { "salida", -24 }, { "fase", (float) fase } });
        auto ref = preparedWith (rate, block, { { "salida", -24 }, { "fase", (float) fase } });
        LatencyListener listener;
        p->addListener (&listener);

        auto dc = [] (int ch, long) { return ch == 0 ? 0.5 : -0.3; };
        Player player { *p, block, dc, {}, {} }, twin { *ref, block, dc, {}, {} };

        struct Phase { int blocks; float bypass; } phases[] { { 10 + latency / block, 0 }, { 10, 1 }, { 10, 0 } };
        for (const auto& phase : phases)
        {
            setParam (*p, "bypass", phase.bypass);
            const long start = (long) player.in[0].size();
            for (int b = 0; b < phase.blocks; ++b)
            {
                player.next();
                twin.next();
                EXPECT_EQ (p->getLatencySamples(), latency);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (long k = 0; k < phase.blocks * block; ++k)
                {
                    const long n = start + k;
                    const double d = player.dry (ch, n, latency), w = twin.out[ch][(size_t) n], out = player.out[ch][(size_t) n];
                    if (start == 0)
                    {
                        ASSERT_EQ (out, w) << "nothing switched yet";
                        continue;
                    }
                    const double rising = std::min (1.0, (double) (k + 1) / fade);
                    const double m = phase.bypass > 0.5f ? rising : 1.0 - rising;
                    if (k < fade - 1)
                    {
                        ASSERT_NEAR ((out - w) / (d - w), m, 1e-9) << "channel " << ch << " sample " << k << " after the switch";
                    }
                    else if (k > fade)
                    {
                        ASSERT_EQ (out, phase.bypass > 0.5f ? d : w) << "channel " << ch << " sample " << k << " after the switch";
                    }
                }
        }

        pumpMessages (100);
        EXPECT_EQ (p->getLatencySamples(), latency);
        EXPECT_EQ (listener.latencyChanges, 0);
        p->removeListener (&listener);
    }
}

// A "calidad" or "fase" change while playing: the output fades out over 5 ms,
// the rest of that block is silent, the next block fades in over 5 ms, and the
// host hears of the new latency exactly once, from the message thread. The
// fade acts after the bypass crossfade, so a bypassed passage dips as well.
TEST (OutputStage, QualitySwitchFadesOutAndInAndReportsTheLatencyOnce)
{
    // A "fase" change keeps the default quality x2: 49 samples of the
    // oversampler, plus 5120 for the linear-phase crossover.
    struct Case { const char* id; int from, to, newLatency; bool bypass; } cases[] {
        { "calidad", 1, 0, 0, false }, { "calidad", 1, 2, 61, false }, { "calidad", 0, 2, 61, false },
        { "calidad", 1, 0, 0, true }, { "calidad", 2, 1, 49, true }, { "calidad", 0, 1, 49, true },
        { "fase", 0, 1, 5169, false }, { "fase", 1, 0, 49, false },
        { "fase", 0, 1, 5169, true }, { "fase", 1, 0, 49, true },
    };
    const double rate = 48000.0;
    const int block = 480, fade = 240;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " " << c.from << " -> " << c.to << (c.bypass ? ", bypassed" : ""));
        const std::initializer_list<std::pair<const char*, float>> params { { c.id, (float) c.from }, { "bypass", c.bypass ? 1.0f : 0.0f } };
        const bool quality = juce::String (c.id) == "calidad";
        auto p = preparedWith (rate, block, params);
        auto ref = preparedWith (rate, block, params);
        const int oldLatency = p->getLatencySamples();
        LatencyListener listener;
        p->addListener (&listener);

        auto sine = [] (int ch, long n) { return 0.5 * std::sin (2.0 * kPi * 300.0 * (double) n / 48000.0 + 0.7 * ch); };
        Player player { *p, block, sine, {}, {} }, twin { *ref, block, sine, {}, {} };
        for (int b = 0; b < 5; ++b)
        {
            player.next();
            twin.next();
        }

        setParam (*p, c.id, (float) c.to);
        const long switchBlock = player.next();
        twin.next();
        EXPECT_EQ (p->getCurrentQuality(), quality ? c.to : 1);
        EXPECT_EQ (p->getLatencySamples(), oldLatency) << "reported from the audio thread";
        const long fadeInBlock = player.next();
        // The first block whose input came in after the switch, at the new latency.
        long settledBlock = player.next();
        while (settledBlock - fadeInBlock < c.newLatency)
            settledBlock = player.next();

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int k = 0; k < block; ++k)
            {
                const double out = player.out[ch][(size_t) (switchBlock + k)];
                if (k < fade)
                {
                    ASSERT_NEAR (out, twin.out[ch][(size_t) (switchBlock + k)] * (1.0 - (double) k / fade), 1e-12) << "fade-out sample " << k;
                }
                else
                {
                    ASSERT_NEAR (out, 0.0, 1e-12) << "rest of the switching block, sample " << k;
                }
            }
            for (int j = 0; j < block; ++j)
            {
                const long n = fadeInBlock + j;
                const double out = player.out[ch][(size_t) n], g = std::min (1.0, (double) j / fade);
                if (j == 0)
                {
                    ASSERT_EQ (out, 0.0);
                }
                else if (c.bypass)
                {
                    ASSERT_NEAR (out, g * player.dry (ch, n, c.newLatency), 1e-12) << "fade-in sample " << j;
                }
                else
                {
                    ASSERT_LE (std::abs (out), g) << "fade-in sample " << j; // twice the input's amplitude
                }
            }
            double energy = 0.0;
            for (int j = 0; j < block; ++j)
            {
                const long n = settledBlock + j;
                energy += player.out[ch][(size_t) n] * player.out[ch][(size_t) n];
                if (c.bypass)
                {
                    ASSERT_EQ (player.out[ch][(size_t) n], player.dry (ch, n, c.newLatency)) << "after the fade, sample " << j;
                }
            }
            EXPECT_GT (energy / block, 0.05) << "the signal came back";
        }

        for (int t = 0; t < 20 && listener.latencyChanges == 0; ++t)
            pumpMessages (20);
        EXPECT_EQ (p->getLatencySamples(), c.newLatency);
        for (int b = 0; b < 5; ++b)
            player.next();
        pumpMessages (100);
        EXPECT_EQ (listener.latencyChanges, 1);
        EXPECT_EQ (p->getLatencySamples(), c.newLatency);
        p->removeListener (&listener);
    }
}

// A full-scale sine at a quarter of the rate, sampled at +-0.707, peaks at
// 1.0 between the samples: the published true peak reads 0 dBTP while the
// sample peak reads -3.01 dB. The first second is dropped, as the editor's
// exchange would, so the onset does not count.
TEST (OutputStage, TruePeakOfAQuarterRateSineReadsZeroDbtp)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = preparedWith (rate, 512, { { "bypass", 1 }, { "calidad", 0 } });
        const TolvexAudioProcessor::TruePeakReader reader { *p };
        Player player { *p, 512, [] (int, long n) { return std::sin (0.5 * kPi * (double) n + 0.25 * kPi); }, {}, {} };
        while (player.in[0].size() < (size_t) rate)
            player.next();
        for (auto* meter : { &p->inPeakDb, &p->outPeakDb, &p->outTruePeakDb })
            meter->exchange (-100.0f);
        for (int b = 0; b < 8; ++b)
            player.next();
        EXPECT_NEAR (p->outTruePeakDb.load(), 0.0, 0.1);
        EXPECT_NEAR (p->outPeakDb.load(), 20.0 * std::log10 (std::sqrt (0.5)), 1e-4);
        EXPECT_NEAR (p->inPeakDb.load(), 20.0 * std::log10 (std::sqrt (0.5)), 1e-4);
    }
}

// The published peaks only rise until the reader swaps -100 in; an all-zero
// block measures -100 and so changes nothing.
TEST (OutputStage, PublishedPeaksOnlyRiseUntilExchanged)
{
    auto p = preparedWith (48000, 256, { { "bypass", 1 }, { "calidad", 0 } });
    const TolvexAudioProcessor::TruePeakReader reader { *p };
    EXPECT_EQ (p->inPeakDb.load(), -100.0f);
    EXPECT_EQ (p->outPeakDb.load(), -100.0f);
    EXPECT_EQ (p->outTruePeakDb.load(), -100.0f);
    EXPECT_EQ (p->matchGainDb.load(), 0.0f);

    double level = 0.0;
    Player player { *p, 256, [&] (int, long) { return level; }, {}, {} };
    for (auto* meter : { &p->inPeakDb, &p->outPeakDb, &p->outTruePeakDb })
        meter->store (-60.0f);
    for (int b = 0; b < 4; ++b)
        player.next();
    for (auto* meter : { &p->inPeakDb, &p->outPeakDb, &p->outTruePeakDb })
        EXPECT_EQ (meter->load(), -60.0f) << "an all-zero block";

    // Constant blocks: the sample peaks are exactly the level; the true peak
    // never falls between two exchanges.
    struct Step { double level; bool exchange; double expectDb; } steps[] {
        { 0.5, false, -6.0206 }, { 0.25, false, -6.0206 }, { 0.25, true, -12.0412 },
        { 0.125, false, -12.0412 }, { 1.0, false, 0.0 }, { 0.0, true, -100.0 },
    };
    float truePeak = -100.0f;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "level " << s.level << (s.exchange ? " after an exchange" : ""));
        if (s.exchange)
        {
            EXPECT_EQ (p->inPeakDb.exchange (-100.0f), p->outPeakDb.exchange (-100.0f));
            truePeak = p->outTruePeakDb.exchange (-100.0f);
        }
        level = s.level;
        for (int b = 0; b < 4; ++b)
            player.next();
        EXPECT_NEAR (p->inPeakDb.load(), s.expectDb, 1e-3);
        EXPECT_NEAR (p->outPeakDb.load(), s.expectDb, 1e-3);
        if (! s.exchange)
        {
            EXPECT_GE (p->outTruePeakDb.load(), truePeak);
        }
        truePeak = p->outTruePeakDb.load();
        EXPECT_GE (truePeak, (float) s.expectDb - 0.01f);
    }
}

// The true peak is measured only while something reads it (the editor holds
// a reader): without one, outTruePeakDb rests while the sample peaks move on;
// with one again, each block's reading has the bits of a processor whose
// true peak was read all along. Quiet and loud passages, processed (x2, hot)
// and bypassed, and silence the engine sleeps through.
TEST (OutputStage, TruePeakIsMeasuredWhileReadAndThenAsIfReadAllAlong)
{
    std::initializer_list<std::pair<const char*, float>> params { { "calidad", 1 }, { "lo_calor", 18 }, { "mid_calor", 12 } };
    auto always = preparedWith (48000, 256, params);
    auto sometimes = preparedWith (48000, 256, params);
    const TolvexAudioProcessor::TruePeakReader alwaysReader { *always };
    const auto signal = [] (int ch, long n) {
        const long section = n / 2048;
        if (section % 4 == 2)
            return 0.0; // silence, long enough for the engine to rest
        const double level = section % 4 == 1 ? 0.9 : 0.05;
        return level * std::sin (0.031 * (double) n + ch) * std::sin (0.0011 * (double) n);
    };
    Player a { *always, 256, signal, {}, {} };
    Player b { *sometimes, 256, signal, {}, {} };
    std::unique_ptr<TolvexAudioProcessor::TruePeakReader> reader;
    int compared = 0;
    for (int block = 0; block < 160; ++block)
    {
        SCOPED_TRACE (block);
        // Read for 20 blocks, then not for 13, and so on; bypassed for a while.
        const bool read = block % 33 < 20;
        if (read != (reader != nullptr))
            reader = read ? std::make_unique<TolvexAudioProcessor::TruePeakReader> (*sometimes) : nullptr;
        const float bypass = block >= 100 && block < 120 ? 1.0f : 0.0f;
        setParam (*always, "bypass", bypass);
        setParam (*sometimes, "bypass", bypass);
        a.next();
        b.next();
        const float expected = always->outTruePeakDb.exchange (-100.0f);
        const float got = sometimes->outTruePeakDb.exchange (-100.0f);
        EXPECT_EQ (sometimes->outPeakDb.exchange (-100.0f), always->outPeakDb.exchange (-100.0f));
        if (! read)
        {
            EXPECT_EQ (got, -100.0f);
            continue;
        }
        ASSERT_EQ (got, expected);
        compared += expected > -100.0f ? 1 : 0;
    }
    EXPECT_EQ (a.out[0], b.out[0]);
    EXPECT_GT (compared, 60);
}

// The published correction follows the level match: it moves while "match"
// is on, stays exactly 0 while it is off, and returns to exactly 0 dB when
// DELTA or a SOLO stops the matching. INPUT +6 dB with clean bands makes the
// processed signal roughly 6 dB louder.
TEST (OutputStage, MatchGainIsPublishedAndReturnsToZeroWhenMatchingStops)
{
    struct Case { const char* stop; float value; } cases[] { { "delta", 1 }, { "mid_solo", 1 }, { "match", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stop);
        auto p = preparedWith (48000, 1024, { { "calidad", 0 }, { "entrada", 6 } });
        Player player { *p, 1024, [] (int ch, long n) { return 0.05 * std::sin (2.0 * kPi * 1000.0 * (double) n / 48000.0 + ch); }, {}, {} };
        auto play = [&] (double seconds) {
            for (int b = 0; b < (int) (seconds * 48000.0 / 1024.0); ++b)
                player.next();
        };
        play (0.5);
        EXPECT_EQ (p->matchGainDb.load(), 0.0f) << "match off";
        setParam (*p, "match", 1);
        play (3.0);
        EXPECT_LT (p->matchGainDb.load(), -4.0f);
        EXPECT_GT (p->matchGainDb.load(), -8.0f);
        setParam (*p, c.stop, c.value);
        play (7.0);
        EXPECT_EQ (p->matchGainDb.load(), 0.0f);
    }
}

// Output samples are queued for the spectrum view as the channel mean (the
// sample itself in mono). With no reader the queue fills to its free space
// less one slot and then drops the newest samples, so what is queued is the
// oldest; the audio is not affected. Bypass at x1 makes the output the input.
TEST (OutputStage, SpectrumQueueKeepsTheOldestSamplesWhenFull)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = preparedWith (48000, 1000, { { "bypass", 1 }, { "calidad", 0 } }, channels);
        auto& fifo = p->spectrumFifo;
        const int capacity = fifo.getFreeSpace() - 1; // 32768 minus the fifo's own free slot, minus one
        ASSERT_EQ (capacity, 32766);

        auto value = [] (int ch, long n) { return (ch == 0 ? 1e-5 : -3e-6) * (double) (n % 30011) + 0.01 * ch; };
        auto queued = [&] (long n) { return channels == 2 ? (float) ((value (0, n) + value (1, n)) * 0.5) : (float) value (0, n); };
        auto drain = [&] {
            std::vector<float> v ((size_t) fifo.getNumReady());
            const auto scope = fifo.read ((int) v.size());
            for (int i = 0; i < scope.blockSize1; ++i)
                v[(size_t) i] = p->spectrumData[(size_t) (scope.startIndex1 + i)];
            for (int i = 0; i < scope.blockSize2; ++i)
                v[(size_t) (scope.blockSize1 + i)] = p->spectrumData[(size_t) (scope.startIndex2 + i)];
            return v;
        };

        juce::MidiBuffer midi;
        long n0 = 0;
        auto play = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b, n0 += 1000)
            {
                juce::AudioBuffer<double> buffer (channels, 1000);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 1000; ++i)
                        buffer.setSample (ch, i, value (ch, n0 + i));
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 1000; ++i)
                        ASSERT_EQ (buffer.getSample (ch, i), value (ch, n0 + i));
            }
        };

        play (40);
        const auto first = drain();
        ASSERT_EQ ((int) first.size(), capacity);
        for (long n = 0; n < capacity; ++n)
            ASSERT_EQ (first[(size_t) n], queued (n)) << "queued sample " << n;

        // Once read, the queue takes the next block from its first sample on.
        const long next = n0;
        play (1);
        const auto second = drain();
        ASSERT_EQ (second.size(), 1000u);
        for (long i = 0; i < 1000; ++i)
            ASSERT_EQ (second[(size_t) i], queued (next + i));
    }
}

// Level match measured on the output stage itself: the processed block is the
// dry block times a fixed gain, so the K-weighted level difference is exactly
// that gain and the correction follows 1 - exp(-t / 0.4 s) towards it, clamped
// to +-12 dB.
class LevelMatch : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    void SetUp() override { stage.prepare (rate, 1.0, false); }

    // Plays a 1 kHz tone of the given amplitude as dry and wetGain times it
    // as processed, for the given number of samples (a multiple of block).
    void play (long samples, double amplitude, double wetGain, bool active)
    {
        OutputStage::Controls controls;
        controls.matchActive = active;
        double dry[2][block], wet[2][block];
        for (long done = 0; done < samples; done += block, position += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    dry[ch][i] = amplitude * std::cos (2.0 * kPi * 1000.0 * (double) (position + i) / rate + ch);
                    wet[ch][i] = wetGain * dry[ch][i];
                }
            double* io[2] { wet[0], wet[1] };
            const double* dryIn[2] { dry[0], dry[1] };
            std::copy (wet[0], wet[0] + block, processed);
            stage.process (io, 2, block, dryIn, block, 0, controls);
            std::copy (wet[0], wet[0] + block, output);
        }
    }

    OutputStage stage;
    long position = 0;
    double processed[block] {}, output[block] {}; // channel 0 of the last block
};

TEST_F (LevelMatch, SettlesWithItsTimeConstantAndClampsAtTwelveDb)
{
    const double tau = 0.4 * rate; // in samples; 0.4 s is a whole number of 32-sample updates
    struct Case { double amplitude, wetDb, settleDb; } cases[] {
        { 0.5, 20.0 * std::log10 (2.0), -20.0 * std::log10 (2.0) },
        { 0.5, -20.0 * std::log10 (2.0), 20.0 * std::log10 (2.0) },
        { 0.5, 0.0, 0.0 },
        { 0.3, 15.0, -12.0 },
        { 0.5, -20.0, 12.0 },
        { 1e-5, 6.0, 0.0 }, // the dry mean square stays below 1e-8: no measurement
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "processed " << c.wetDb << " dB, amplitude " << c.amplitude);
        SetUp();
        const double gain = std::pow (10.0, c.wetDb / 20.0);
        play ((long) tau, c.amplitude, gain, true);
        EXPECT_NEAR (stage.matchDb(), c.settleDb * (1.0 - std::exp (-1.0)), 1e-3) << "after one time constant";

        play ((long) (12 * tau), c.amplitude, gain, true);
        EXPECT_NEAR (stage.matchDb(), c.settleDb, 1e-3) << "settled";
        // The correction is what is applied: the block ends on the last sample
        // of a 32-sample ramp, which carries exactly matchDb.
        EXPECT_EQ (output[block - 1], processed[block - 1] * std::pow (10.0, stage.matchDb() / 20.0));
        if (c.settleDb == 0.0)
        {
            EXPECT_EQ (stage.matchDb(), 0.0);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (output[i], processed[i]);
        }
    }
}

// Silence (dry and processed) keeps the correction where it was.
TEST_F (LevelMatch, SilenceHoldsTheCorrection)
{
    play (5 * (long) rate, 0.5, 2.0, true);
    const double settled = stage.matchDb();
    ASSERT_NEAR (settled, -6.0206, 1e-3);
    play (30 * (long) rate, 0.0, 2.0, true); // long enough for the mean squares to fall below the floor
    EXPECT_NEAR (stage.matchDb(), settled, 1e-4);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (output[i], 0.0);
}

// Leaving the active state (DELTA, a SOLO, or "match" off) decays the
// correction with the same time constant, to exactly 0 dB, after which the
// processed signal passes bit for bit.
TEST_F (LevelMatch, InactiveCorrectionDecaysToExactlyZero)
{
    play (5 * (long) rate, 0.5, 2.0, true);
    const double settled = stage.matchDb();
    play ((long) (0.4 * rate), 0.5, 2.0, false);
    EXPECT_NEAR (stage.matchDb(), settled * std::exp (-1.0), 1e-3);
    play (8 * (long) rate, 0.5, 2.0, false);
    EXPECT_EQ (stage.matchDb(), 0.0);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (output[i], processed[i]);

    // Entering again restarts the filters but keeps the mean squares: the
    // same correction is reached again.
    play (5 * (long) rate, 0.5, 2.0, true);
    EXPECT_NEAR (stage.matchDb(), settled, 1e-3);
}

// A block whose gains all hold still (OUTPUT on its target, level match off
// at 0 dB, the bypass crossfade at an end, no quality fade) is handled at
// once rather than sample by sample. Played once a sample at a time and once
// in blocks of many sizes, through a script that moves every control into and
// out of that state (level match on, then off and decaying to 0 dB, an OUTPUT
// move, bypass on and off), the output, the correction and the true peak must
// be the same bits at every block's end.
TEST (OutputStage, SteadyBlocksGiveTheBitsOfSampleBySampleProcessing)
{
    constexpr double rate = 8000.0;
    constexpr int ringLength = 700;
    struct Segment { long end; bool match; double gain; bool bypass; };
    const Segment script[] {
        { 3000, false, 1.5, false }, { 6000, true, 1.5, false }, { 60000, false, 1.5, false },
        { 63000, false, 0.7, false }, { 66000, false, 0.7, true }, { 69000, false, 0.7, false },
    };
    const long total = script[std::size (script) - 1].end;
    const auto dry = [] (int ch, long i) { return 0.4 * std::sin (2.0 * kPi * 440.0 * (double) i / rate + ch); };
    const auto wet = [&] (int ch, long i) { return 0.6 * dry (ch, i) + 0.05 * std::sin (2.0 * kPi * 1300.0 * (double) i / rate); };

    struct Run
    {
        OutputStage stage;
        std::vector<double> out[2];
        std::vector<double> matchDb;   // after each block, at its last sample
        std::vector<float> truePeak;   // each block's reading
        std::vector<long> blockEnd;
        std::vector<double> ring[2] { std::vector<double> (ringLength), std::vector<double> (ringLength) };
    };
    const auto play = [&] (Run& run, const std::vector<int>& sizes) {
        run.stage.prepare (rate, 1.5, false);
        std::size_t next = 0;
        for (long start = 0; start < total;)
        {
            const Segment* segment = script;
            while (start >= segment->end)
                ++segment;
            const int n = (int) std::min<long> (sizes[next++ % sizes.size()], segment->end - start);
            double block[2][512];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    block[ch][i] = wet (ch, start + i);
                    run.ring[ch][(size_t) ((start + i) % ringLength)] = dry (ch, start + i);
                }
            OutputStage::Controls controls;
            controls.matchActive = segment->match;
            controls.outputGain = segment->gain;
            controls.bypass = segment->bypass;
            double* io[2] { block[0], block[1] };
            const double* dryRing[2] { run.ring[0].data(), run.ring[1].data() };
            const auto result = run.stage.process (io, 2, n, dryRing, ringLength, (int) (start % ringLength), controls);
            for (int ch = 0; ch < 2; ++ch)
                run.out[ch].insert (run.out[ch].end(), block[ch], block[ch] + n);
            start += n;
            run.matchDb.push_back (run.stage.matchDb());
            run.truePeak.push_back (result.truePeak);
            run.blockEnd.push_back (start);
        }
    };

    Run bySample, byBlock;
    play (bySample, { 1 });
    play (byBlock, { 7, 512, 31, 32, 33, 64, 1, 100, 257, 480 });

    for (int ch = 0; ch < 2; ++ch)
        for (long i = 0; i < total; ++i)
            ASSERT_EQ (byBlock.out[ch][(size_t) i], bySample.out[ch][(size_t) i]) << "channel " << ch << " sample " << i;
    long first = 0;
    bool decayedToZero = false;
    for (std::size_t b = 0; b < byBlock.blockEnd.size(); ++b)
    {
        const long end = byBlock.blockEnd[b];
        ASSERT_EQ (byBlock.matchDb[b], bySample.matchDb[(size_t) end - 1]) << "block ending at " << end;
        const float reading = *std::max_element (bySample.truePeak.begin() + first, bySample.truePeak.begin() + end);
        ASSERT_EQ (byBlock.truePeak[b], reading) << "block ending at " << end;
        decayedToZero = decayedToZero || (end > 6000 && end <= 60000 && byBlock.matchDb[b] == 0.0);
        first = end;
    }
    EXPECT_NE (bySample.matchDb[5999], 0.0) << "level match moved";
    EXPECT_TRUE (decayedToZero) << "the correction returned to 0 dB before the OUTPUT move";
    EXPECT_EQ (byBlock.out[0][(size_t) total - 1], wet (0, total - 1) * 0.7);
    EXPECT_EQ (byBlock.out[1][65999], dry (1, 65999));
}

// The loudness pre-filter at 48 kHz against the coefficients published with
// the loudness standard: the impulse responses agree.
TEST (KWeightingFilter, MatchesThePublishedCoefficientsAt48kHz)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    KWeighting k;
    k.prepare (48000.0);
    for (int n = 0; n < 2000; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        ASSERT_NEAR (k.process (x), highPass.process (shelf.process (x)), 1e-9) << "sample " << n;
    }

    // After clear() it starts again from rest.
    k.clear();
    EXPECT_NEAR (k.process (1.0), 1.53512485958697, 1e-12);
}
