// The processor with the linear-phase crossover ("fase" = "Lineal"): its
// reported latency, and the whole path at rest giving the input back.
#include "Oversampler.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace testsupport;

// The crossover's 5/8 of a frame (2^13 samples at 44.1 and 48 kHz, twice that
// at 88.2 and 96 kHz, ...), at the engine's rate, on top of the oversampler's.
TEST (LinearPhase, LatencyFollowsQualityAndRate)
{
    struct Case { double rate; int calidad; int latency; } cases[] {
        { 44100, 0, 5120 }, { 44100, 1, 5169 }, { 44100, 2, 5181 },
        { 48000, 0, 5120 }, { 48000, 1, 5169 }, { 48000, 2, 5181 },
        { 88200, 0, 10240 }, { 96000, 0, 10240 }, { 96000, 1, 10289 }, { 96000, 2, 10301 },
        { 176400, 2, 20480 }, { 192000, 0, 20480 }, { 192000, 2, 20480 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, calidad " << c.calidad);
        TolvexAudioProcessor p;
        setParam (p, "calidad", (float) c.calidad);
        setParam (p, "fase", 1);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency);
        setParam (p, "fase", 0);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), p.getOversamplerLatency (p.getCurrentQuality()));
    }
}

// Every band at rest (HEAT 0, LEVEL 0 dB, no SOLO): the output is the input
// delayed by the reported latency, within 1e-5 of full scale. At x2 and x4
// the oversamplers' own round trip (their equiripple passbands and the x4
// fractional delay) is part of every path, "Mínima" and bypass aside, and
// differs from the input by up to about 1e-3 and 0.15: there the output
// must equal that round trip, delayed by the crossover's latency.
TEST (LinearPhase, RestingBandsGiveTheDelayedInput)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int calidad : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, calidad " << calidad);
            const int block = 512;
            auto p = makePrepared (rate, block);
            setParam (*p, "calidad", (float) calidad);
            setParam (*p, "fase", 1);
            setParam (*p, "xlow", 150); // the gaps open too
            setParam (*p, "mid_from", 300);
            p->prepareToPlay (rate, block);
            const int latency = p->getLatencySamples();
            const int q = p->getCurrentQuality();
            const int splitDelay = latency - p->getOversamplerLatency (q);

            // A sum of sines from 30 Hz to 0.4 of the rate, 0.3 RMS; channel 1
            // carries it at -0.5 times.
            std::mt19937 rng (5);
            std::uniform_real_distribution<double> phase (0.0, 6.283185307179586);
            std::vector<std::pair<double, double>> partials;
            for (double f = 30.0; f < 0.4 * rate; f *= 1.37)
                partials.emplace_back (f, phase (rng));
            const int total = latency + 8 * block;
            const int blocks = total / block + 1;
            std::vector<double> in ((size_t) (blocks * block), 0.0);
            for (int i = 0; i < total; ++i)
            {
                double x = 0.0;
                for (const auto& [f, ph] : partials)
                    x += std::sin (6.283185307179586 * f * i / rate + ph);
                in[(size_t) i] = 0.3 * x / std::sqrt ((double) partials.size() / 2.0);
            }
            const double gain[2] { 1.0, -0.5 };

            // What the oversampler alone makes of the input (nothing at x1).
            auto os = q > 0 ? makeOversampler (q, block) : nullptr;
            double worst = 0.0;
            juce::MidiBuffer midi;
            std::vector<double> through[2];
            for (int k = 0; k < blocks; ++k)
            {
                juce::AudioBuffer<double> b (2, block), r (2, block);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        b.setSample (ch, i, gain[ch] * in[(size_t) (k * block + i)]);
                        r.setSample (ch, i, b.getSample (ch, i));
                    }
                if (os != nullptr)
                {
                    os->processUp (r.getArrayOfReadPointers(), 2, block);
                    os->processDown (r.getArrayOfWritePointers(), 2, block);
                }
                p->processBlock (b, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        through[ch].push_back (r.getSample (ch, i));
                        const int n = k * block + i - splitDelay;
                        if (n >= 0 && k * block + i < total)
                            worst = std::max (worst, std::abs (b.getSample (ch, i) - through[ch][(size_t) n]));
                    }
            }
            EXPECT_LE (worst, 1e-5);
        }
}
