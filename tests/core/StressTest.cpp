#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

// The processor under the load a host and an open editor put on it at the
// same time: an audio thread at a real block rate, a thread automating every
// parameter, an editor thread reading the meters and draining the spectrum
// queue, and the message thread saving and restoring state and switching A/B.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocks = 3 * (int) kRate / kBlock; // three seconds of audio, paced in real time

// A deadlocked thread can be neither joined nor reported from the threads that
// wait for it, so a separate thread ends the run when the test overstays.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limit)
        : thread ([this, limit] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! cv.wait_for (lock, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "StressTest: not finished after %lld s, a thread is blocked (deadlock)\n",
                                (long long) limit.count());
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

struct AudioReport
{
    int blocks = 0;
    std::size_t allocations = 0;
    int allocatingBlocks = 0;
    long long nonFinite = 0;
    std::set<int> qualities; // filled after the run; the set allocates
};

struct EditorReport
{
    long long drained = 0;
    long long nonFiniteRead = 0;
    int peakReadings = 0; // meter reads that found a value above silence
};

// The audio thread: real-time paced host blocks, mostly full length, now and
// then shorter as hosts split blocks at automation points.
void runAudio (TolvexAudioProcessor& p, AudioReport& report, std::atomic<bool>& finished)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> shortLength (1, kBlock);
    int qualitySeen[3] {};
    double phase = 0.0;

    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (kBlock / kRate));
    auto next = Clock::now();
    for (int b = 0; b < kBlocks; ++b)
    {
        const int n = rng() % 4 == 0 ? shortLength (rng) : kBlock;
        const float burst = b % 50 < 5 ? 1.0f : 0.1f; // loud passages now and then
        for (int i = 0; i < n; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / kRate;
            const float s = 0.5f * (float) std::sin (phase);
            buffer.setSample (0, i, s + burst * noise (rng));
            buffer.setSample (1, i, -s + burst * noise (rng));
        }

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        {
            alloccount::Scope scope;
            p.processBlock (view, midi);
            const auto count = scope.count();
            report.allocations += count;
            report.allocatingBlocks += count > 0 ? 1 : 0;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                report.nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        ++qualitySeen[std::clamp (p.getCurrentQuality(), 0, 2)];
        ++report.blocks;

        next += period;
        std::this_thread::sleep_until (next);
        if (Clock::now() > next + period) // fell behind: carry on without a burst of catch-up blocks
            next = Clock::now();
    }

    for (int q = 0; q < 3; ++q)
        if (qualitySeen[q] > 0)
            report.qualities.insert (q);
    finished = true;
}

// A host's automation: random values for random parameters, in gestures.
void runAutomation (TolvexAudioProcessor& p, const std::atomic<bool>& stop, int& changes)
{
    const auto params = p.getParameters();
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    while (! stop)
    {
        for (int k = 0; k < 3; ++k)
        {
            auto* param = params[(int) (rng() % (unsigned) params.size())];
            param->beginChangeGesture();
            param->setValueNotifyingHost (value (rng));
            param->endChangeGesture();
            ++changes;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// The editor's refresh: swap -100 into the peaks, read the other published
// values and drain the spectrum queue. One long pause lets the queue fill up,
// so the audio thread also runs through the dropping path.
void runEditor (TolvexAudioProcessor& p, const std::atomic<bool>& stop, EditorReport& report)
{
    const auto pauseAt = Clock::now() + std::chrono::milliseconds (500);
    bool paused = false;
    while (! stop)
    {
        for (auto* peak : { &p.inPeakDb, &p.outPeakDb, &p.outTruePeakDb })
            if (peak->exchange (-100.0f) > -100.0f)
                ++report.peakReadings;
        float others = p.matchGainDb.load();
        for (const auto& level : p.bandLevel)
            others += level.load();
        report.nonFiniteRead += std::isfinite (others) ? 0 : 1;

        const auto scope = p.spectrumFifo.read (p.spectrumFifo.getNumReady());
        auto drain = [&] (int start, int size) {
            for (int i = start; i < start + size; ++i)
                report.nonFiniteRead += std::isfinite (p.spectrumData[(size_t) i]) ? 0 : 1;
            report.drained += size;
        };
        drain (scope.startIndex1, scope.blockSize1);
        drain (scope.startIndex2, scope.blockSize2);

        if (! paused && Clock::now() > pauseAt)
        {
            paused = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (900)); // longer than the queue holds
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

TEST (Stress, ConcurrentAutomationStateAndMetersKeepAudioFiniteAllocationFreeAndLive)
{
    const Watchdog watchdog (std::chrono::seconds (120));

    auto p = testsupport::makePrepared (kRate, kBlock);
    AudioReport audio;
    EditorReport editor;
    int automationChanges = 0;
    std::atomic<bool> audioFinished { false };

    std::thread audioThread (runAudio, std::ref (*p), std::ref (audio), std::ref (audioFinished));
    std::thread automationThread (runAutomation, std::ref (*p), std::cref (audioFinished), std::ref (automationChanges));
    std::thread editorThread (runEditor, std::ref (*p), std::cref (audioFinished), std::ref (editor));

    // The message thread: state save/restore and A/B as host and editor do,
    // with the message loop pumped in between (parameter-tree flushes and the
    // latency report run there).
    std::mt19937 rng (3);
    juce::MemoryBlock restorable;
    p->getStateInformation (restorable);
    int saves = 0, restores = 0, compares = 0, badSaves = 0;
    std::set<int> latencies;
    for (int i = 0; ! audioFinished; ++i)
    {
        switch (i % 3)
        {
            case 0:
            {
                juce::MemoryBlock state;
                p->getStateInformation (state);
                badSaves += state.getSize() > 8 ? 0 : 1;
                if (rng() % 2 == 0)
                    restorable = state;
                ++saves;
                break;
            }
            case 1:
                p->setStateInformation (restorable.getData(), (int) restorable.getSize());
                ++restores;
                break;
            default:
                p->selectCompare ((int) (rng() % 2));
                ++compares;
                break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        latencies.insert (p->getLatencySamples());
    }

    audioThread.join();
    automationThread.join();
    editorThread.join();

    std::printf ("[ stress ] %d blocks, %s, %lld non-finite samples, qualities run %zu, %d automation changes, "
                 "%d saves, %d restores, %d A/B switches, %lld spectrum samples drained, %d peak readings\n",
                 audio.blocks,
                 alloccount::available() ? (std::to_string (audio.allocations) + " allocations").c_str() : "allocations not counted",
                 audio.nonFinite, audio.qualities.size(), automationChanges, saves, restores, compares, editor.drained,
                 editor.peakReadings);

    EXPECT_EQ (audio.blocks, kBlocks);
    EXPECT_EQ (audio.nonFinite, 0);
    if (alloccount::available())
    {
        EXPECT_EQ (audio.allocations, 0u);
        EXPECT_EQ (audio.allocatingBlocks, 0);
    }

    // The load really happened: without these the checks above would prove little.
    EXPECT_GT (automationChanges, 1000);
    EXPECT_GT (saves, 20);
    EXPECT_GT (restores, 20);
    EXPECT_GT (compares, 20);
    EXPECT_EQ (badSaves, 0);
    EXPECT_GE (audio.qualities.size(), 2u) << "automation of the quality never switched the running engine";
    EXPECT_GE (latencies.size(), 2u) << "no latency change reached the message thread";
    EXPECT_GT (editor.drained, 0);
    EXPECT_GT (editor.peakReadings, 0);
    EXPECT_EQ (editor.nonFiniteRead, 0);

    // Once audio stops, the message thread settles on the running quality's
    // latency (with the linear-phase crossover's, if "fase" left it on).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (p->getLatencySamples(), p->getLatencyOf (p->getCurrentQuality()));
}
