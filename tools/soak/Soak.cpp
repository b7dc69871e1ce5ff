// tolvex-soak: renders a long stretch of varied audio through the processor
// with random automation, random host block lengths (1..8192), quality
// switches, bypass toggles, rate and layout changes, and reports every
// non-finite output sample, every block whose processing took more CPU time
// than a share of the block's real-time duration, and the worst blocks.
// A developer tool, not a test: its timings depend on the machine.
//
// Usage: tolvex-soak [--hours H] [--budget F] [--seed N]
//   --hours   hours of audio to render (default 1)
//   --budget  share of a block's duration its processing may take (default 0.5)
//   --seed    random seed (default 1)
// Exit code: 0 clean, 1 non-finite output, 2 blocks over budget, 3 bad usage.

#include "PluginProcessor.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kMaxBlock = 8192;
constexpr long long kListed = 20; // over-budget blocks of 32 samples or more printed as they happen

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

double wallSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// A piece of test material, chosen at random for a few seconds at a time.
class Signal
{
public:
    enum Kind { silence, noise, sines, sweep, dc, bursts, square, hot, impulses, fadeOut, numKinds };
    static constexpr const char* kNames[numKinds] { "silence", "noise", "sines", "sweep", "DC", "bursts",
                                                    "full-scale square", "+12 dBFS", "impulses", "fade-out" };

    void start (std::mt19937& rng, double rate, long long length)
    {
        std::uniform_real_distribution<double> u (0.0, 1.0);
        kind = (Kind) (rng() % numKinds);
        fs = rate;
        total = length;
        pos = 0;
        level = std::pow (10.0, (-60.0 + 66.0 * u (rng)) / 20.0); // -60 .. +6 dBFS
        for (int i = 0; i < 3; ++i)
        {
            freq[i] = 20.0 * std::pow (1000.0, u (rng)); // 20 Hz .. 20 kHz
            phase[i] = 0.0;
        }
        dcValue = 2.0 * u (rng) - 1.0;
        burstPeriod = (long long) (rate * (0.005 + 0.3 * u (rng)));
        impulsePeriod = 1 + (long long) (rate * 0.1 * u (rng));
    }

    // Next sample of channel 0 and 1 (decorrelated where it makes sense).
    void next (std::mt19937& rng, double& left, double& right)
    {
        std::uniform_real_distribution<double> n (-1.0, 1.0);
        const double t = (double) pos / fs;
        switch (kind)
        {
            case silence: left = right = 0.0; break;
            case noise: left = level * n (rng); right = level * n (rng); break;
            case sines:
                left = right = 0.0;
                for (int i = 0; i < 3; ++i)
                {
                    phase[i] += 2.0 * kPi * std::min (freq[i], 0.49 * fs) / fs;
                    left += level / 3.0 * std::sin (phase[i]);
                    right += level / 3.0 * std::sin (phase[i] + i);
                }
                break;
            case sweep:
            {
                const double f = 20.0 * std::pow (std::min (1000.0, 0.49 * fs / 20.0), (double) pos / (double) total);
                phase[0] += 2.0 * kPi * f / fs;
                left = right = level * std::sin (phase[0]);
                break;
            }
            case dc: left = right = dcValue; break;
            case bursts:
            {
                const bool on = (pos / burstPeriod) % 3 == 0;
                left = on ? level * n (rng) : 0.0;
                right = on ? level * n (rng) : 0.0;
                break;
            }
            case square: left = right = std::fmod (t * freq[0], 1.0) < 0.5 ? 1.0 : -1.0; break;
            case hot:
                phase[0] += 2.0 * kPi * std::min (freq[0], 0.49 * fs) / fs;
                left = 4.0 * std::sin (phase[0]);
                right = -left;
                break;
            case impulses: left = right = pos % impulsePeriod == 0 ? level : 0.0; break;
            case fadeOut:
            {
                // -100 dB per second: past the denormal-prone depths within the segment.
                const double g = level * std::pow (10.0, -5.0 * t);
                left = g * n (rng);
                right = g * n (rng);
                break;
            }
            default: left = right = 0.0; break;
        }
        ++pos;
    }

    Kind current() const { return kind; }

private:
    Kind kind = silence;
    double fs = 48000.0;
    long long total = 1, pos = 0;
    double level = 1.0;
    double freq[3] {};
    double phase[3] {};
    double dcValue = 0.0;
    long long burstPeriod = 1, impulsePeriod = 1;
};

struct BlockRecord
{
    double cpu = 0.0;   // seconds of CPU time
    double ratio = 0.0; // cpu / real-time duration of the block
    int samples = 0;
    double rate = 0.0;
    int quality = 0;
    int channels = 0;
    double at = 0.0;     // seconds of audio rendered before the block
    long long index = 0; // blocks since the host last prepared
    bool switched = false; // the block ran through a quality switch
};

void print (const char* label, const BlockRecord& b)
{
    std::printf ("%s %.3f ms CPU for %d samples (%.3f ms of audio) at %.0f Hz, %d ch, quality %d%s, ratio %.4f, "
                 "block %lld after prepare, at %.1f s\n",
                 label, b.cpu * 1e3, b.samples, 1e3 * b.samples / b.rate, b.rate, b.channels, b.quality,
                 b.switched ? " (switched)" : "", b.ratio, b.index, b.at);
}

struct Options
{
    double hours = 1.0;
    double budget = 0.5;
    unsigned seed = 1;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        if (i + 1 >= argc)
            return false;
        const std::string key = argv[i];
        const char* value = argv[++i];
        char* end = nullptr;
        if (key == "--hours")
            o.hours = std::strtod (value, &end);
        else if (key == "--budget")
            o.budget = std::strtod (value, &end);
        else if (key == "--seed")
            o.seed = (unsigned) std::strtoul (value, &end, 10);
        else
            return false;
        if (end == value || *end != '\0')
            return false;
    }
    return o.hours > 0.0 && o.budget > 0.0;
}

template <typename Sample>
struct Host
{
    juce::AudioBuffer<Sample> buffer { 2, kMaxBlock };
};
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: tolvex-soak [--hours H] [--budget F] [--seed N]\n");
        return 3;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    TolvexAudioProcessor processor;
    const auto params = processor.getParameters();
    auto* calidad = processor.apvts.getParameter (pid::calidad);
    auto* bypass = processor.apvts.getParameter (pid::bypass);

    std::mt19937 rng (options.seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    const double rates[] { 44100.0, 48000.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    Host<float> host32;
    Host<double> host64;
    juce::MidiBuffer midi;
    Signal signal;

    const double targetSeconds = options.hours * 3600.0;
    double rendered = 0.0;
    long long blocks = 0, overBudget = 0, overBudgetShort = 0, nonFinite = 0, sessions = 0, automationChanges = 0;
    long long segmentsOf[Signal::numKinds] {};
    double firstNonFiniteAt = -1.0;
    double processingCpu = 0.0;
    BlockRecord worstTime, worstRatio, worstRatioLarge; // large: blocks of at least 256 samples
    const double wallStart = wallSeconds();

    while (rendered < targetSeconds)
    {
        // A session: the host (re)prepares with a rate, layout, precision and
        // maximum block length, then plays for one to five minutes.
        const double rate = rates[rng() % std::size (rates)];
        const int channels = rng() % 4 == 0 ? 1 : 2;
        const bool doublePrecision = rng() % 3 == 0;
        const int prepared = 1 << (5 + rng() % 9); // 32 .. 8192: longer host blocks are chunked
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        TolvexAudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, prepared);
        processor.prepareToPlay (rate, prepared);
        ++sessions;

        const double sessionEnd = std::min (targetSeconds, rendered + 60.0 + 240.0 * u (rng));
        long long segmentLeft = 0, sessionBlocks = 0;
        double nextPump = rendered + 1.0;
        while (rendered < sessionEnd)
        {
            if (segmentLeft <= 0)
            {
                segmentLeft = (long long) (rate * (2.0 + 18.0 * u (rng)));
                signal.start (rng, rate, segmentLeft);
                ++segmentsOf[signal.current()];
            }

            // Automation between blocks, as a host delivers it.
            const int changes = u (rng) < 0.3 ? 1 + (int) (rng() % 3) : 0;
            for (int k = 0; k < changes; ++k)
                params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost ((float) u (rng));
            if (u (rng) < 0.02)
                calidad->setValueNotifyingHost ((float) u (rng));
            if (u (rng) < 0.02)
                bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
            automationChanges += changes;

            // Block lengths: any from 1 to 8192, short ones, and the usual powers of two.
            const unsigned pick = rng() % 4;
            const int n = pick < 2 ? 1 + (int) (rng() % kMaxBlock) : pick == 2 ? 1 + (int) (rng() % 64) : 64 << (rng() % 6);
            auto fillAndRun = [&] (auto& buffer) {
                using Sample = std::decay_t<decltype (*buffer.getWritePointer (0))>;
                juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), channels, n);
                for (int i = 0; i < n; ++i)
                {
                    double l, r;
                    signal.next (rng, l, r);
                    view.setSample (0, i, (Sample) l);
                    if (channels == 2)
                        view.setSample (1, i, (Sample) r);
                }
                const double t0 = threadCpuSeconds();
                processor.processBlock (view, midi);
                const double cpu = threadCpuSeconds() - t0;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite ((double) view.getSample (ch, i)))
                        {
                            if (nonFinite++ == 0)
                                firstNonFiniteAt = rendered + i / rate;
                        }
                return cpu;
            };
            const int qualityBefore = processor.getCurrentQuality();
            const double cpu = doublePrecision ? fillAndRun (host64.buffer) : fillAndRun (host32.buffer);

            const int quality = processor.getCurrentQuality();
            const BlockRecord record { cpu, cpu / (n / rate), n, rate, quality, channels, rendered, sessionBlocks++, quality != qualityBefore };
            processingCpu += cpu;
            if (record.ratio > options.budget)
            {
                ++overBudget;
                overBudgetShort += n < 32 ? 1 : 0;
                if (n >= 32 && overBudget - overBudgetShort <= kListed)
                    print ("over budget:", record);
            }
            if (record.cpu > worstTime.cpu)
                worstTime = record;
            if (record.ratio > worstRatio.ratio)
                worstRatio = record;
            if (n >= 256 && record.ratio > worstRatioLarge.ratio)
                worstRatioLarge = record;

            ++blocks;
            segmentLeft -= n;
            rendered += n / rate;
            if (rendered >= nextPump)
            {
                // The message thread's turn: parameter-tree flushes, latency report.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                nextPump = rendered + 1.0;
            }
        }
    }

    const double wall = wallSeconds() - wallStart;
    std::printf ("tolvex-soak: %.1f s of audio (%.3f h) in %lld blocks, %lld sessions, %lld automation changes\n",
                 rendered, rendered / 3600.0, blocks, sessions, automationChanges);
    std::printf ("segments:");
    for (int k = 0; k < Signal::numKinds; ++k)
        std::printf (" %s %lld%s", Signal::kNames[k], segmentsOf[k], k + 1 < Signal::numKinds ? "," : "\n");
    std::printf ("processing: %.1f s CPU (%.1f x real time), %.1f s wall in all\n", processingCpu,
                 rendered / processingCpu, wall);
    std::printf ("non-finite output samples: %lld", nonFinite);
    if (nonFinite > 0)
        std::printf (" (first at %.3f s)", firstNonFiniteAt);
    std::printf ("\nblocks over budget (CPU > %.0f %% of the block's duration): %lld of %lld, %lld of them shorter than 32 samples\n",
                 options.budget * 100.0, overBudget, blocks, overBudgetShort);
    print ("worst block time:", worstTime);
    print ("worst ratio:", worstRatio);
    print ("worst ratio, blocks >= 256 samples:", worstRatioLarge);
    return nonFinite > 0 ? 1 : overBudget > 0 ? 2 : 0;
}
