// What the open editor costs a host, in share of one core: the built
// Tolvex.vst3 loaded through the framework's VST3 hosting, x2 quality, an
// audio thread processing 256-sample stereo blocks in real time at 48 kHz
// (noise, or silence), and the editor open in a real desktop window at each
// width for a while. Prints the whole process's CPU time over that while as a
// share of the wall time and the audio thread's own share; the same host
// with the plug-in playing but no editor open is measured first, and the
// editor's share is what the process takes beyond it. It also counts the
// process's context switches per second, its threads' wake-ups: an idle
// editor's cost is mostly the wake-ups it causes, not its own work. Not a test: run it
// through bench/host/editor-cpu.sh, which gives it an X server of its own.
//
//   tolvex_editor_cpu [SECONDS [WIDTH...]]     default: 20 s, 1000 and 2000 px
//
// TOLVEX_VST3, when set, names another bundle to load (an older build, to
// compare against).
#include "DesktopAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kSettleSeconds = 3.0;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double contextSwitches()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_nvcsw + (double) usage.ru_nivcsw;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// A host's audio thread: one block every 256 samples' worth of wall time.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, bool noise)
        : plugin (p), playing (noise), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);
        const auto period = std::chrono::duration<double> (kBlock / kRate);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, playing ? uniform (rng) : 0.0f);
            plugin.processBlock (buffer, midi);
            cpu = threadCpuSeconds();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    const bool playing;
    std::atomic<bool> running { true };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Tolvex", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

} // namespace

// The framework's own step of its message loop, which waits in poll() for the
// next event or message as a host's message thread does. (runDispatchLoopUntil
// instead sleeps 1 ms whenever nothing is pending, and those thousand wake-ups
// a second would be counted against the editor.)
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pump (double seconds)
{
    bool done = false;
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [&done] { done = true; });
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

juce::String bundlePath()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("TOLVEX_VST3", {});
    return juce::File (chosen.isNotEmpty() ? chosen : juce::String (TOLVEX_VST3_PATH)).getFullPathName();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], kRate, kBlock, error);
    if (instance == nullptr)
        return nullptr;
    for (auto* parameter : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == "calidad")
                hosted->setValueNotifyingHost (0.5f); // x2 of x1, x2, x4
    instance->setRateAndBufferSizeDetails (kRate, kBlock);
    instance->prepareToPlay (kRate, kBlock);
    return instance;
}

struct Shares
{
    double process = -1.0, audio = 0.0, message = 0.0; // % of a core; a negative process share: it did not load
    double wakeUps = 0.0;                               // context switches per second
};

// One run, with the editor open at a width, or without it at width 0.
Shares measure (juce::VST3PluginFormat& format, int width, bool noise, double seconds)
{
    auto plugin = load (format);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot load %s\n", bundlePath().toRawUTF8());
        return {};
    }
    AudioThread audio (*plugin, noise);
    std::unique_ptr<HostWindow> window;
    if (width > 0)
    {
        auto* editor = plugin->createEditorIfNeeded();
        window = std::make_unique<HostWindow> (editor);
        editor->setSize (width, juce::roundToInt (width * 0.672));
    }
    pump (kSettleSeconds);

    const double cpu0 = processCpuSeconds(), audio0 = audio.cpuSeconds(), message0 = threadCpuSeconds();
    const double switches0 = contextSwitches();
    const auto t0 = std::chrono::steady_clock::now();
    pump (seconds);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    const auto share = [wall] (double from, double to) { return (to - from) / wall * 100.0; };
    Shares shares { share (cpu0, processCpuSeconds()), share (audio0, audio.cpuSeconds()),
                    share (message0, threadCpuSeconds()), (contextSwitches() - switches0) / wall };
    window.reset();
    pump (0.3);
    return shares;
}
} // namespace

int main (int argc, char** argv)
{
    defineDesktopAtoms();
    const juce::ScopedJuceInitialiser_GUI framework;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    std::vector<int> widths;
    for (int i = 2; i < argc; ++i)
        widths.push_back (std::atoi (argv[i]));
    if (widths.empty())
        widths = { 1000, 2000 };

    juce::VST3PluginFormat format;
    for (const bool noise : { true, false })
    {
        const auto without = measure (format, 0, noise, seconds);
        if (without.process < 0.0)
            return 1;
        std::printf ("no editor  %-8s  process %5.1f %%  audio %4.1f %%  message thread %4.1f %%  wake-ups %5.0f/s\n",
                     noise ? "noise" : "silence", without.process, without.audio, without.message, without.wakeUps);
        for (const int width : widths)
        {
            const auto with = measure (format, width, noise, seconds);
            if (with.process < 0.0)
                return 1;
            std::printf ("%4d px    %-8s  process %5.1f %%  audio %4.1f %%  message thread %4.1f %%  wake-ups %5.0f/s  editor %5.1f %% of a core"
                         " (message thread alone %4.1f %%, %+.0f wake-ups/s)\n",
                         width, noise ? "noise" : "silence", with.process, with.audio, with.message, with.wakeUps,
                         with.process - without.process, with.message - without.message, with.wakeUps - without.wakeUps);
            std::fflush (stdout);
        }
    }
    return 0;
}
