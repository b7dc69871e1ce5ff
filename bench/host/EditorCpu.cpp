// What the open editor costs a host, in share of one core: the built
// Tolvex.vst3 loaded through the framework's VST3 hosting, x2 quality, an
// audio thread processing 256-sample stereo blocks in real time at 48 kHz
// (noise, or silence), and the editor open in a real desktop window at each
// width for a while. Each run measures the whole process's CPU time over that
// while as a share of the wall time, the audio thread's and the message
// thread's own shares and the process's context switches per second (its
// threads' wake-ups: an idle editor's cost is mostly the wake-ups it causes,
// not its own work). Three windows are measured at each width, round after
// round so that a drift of the machine's load reaches them alike:
//   - none: the plug-in playing with no window open;
//   - an empty window: the host's own window of the editor's size holding a
//     plain component, which is what any window costs this host;
//   - the editor: the plug-in's editor in that window.
// The editor's share is what the process takes beyond "none"; the part the
// plug-in adds is what it takes beyond the empty window. The medians of the
// rounds are printed last. Not a test: run it through bench/host/editor-cpu.sh,
// which gives it an X server of its own.
//
//   tolvex_editor_cpu [--rounds N] [--refresh HZ] [SECONDS [WIDTH...]]
//     default: 3 rounds of 10 s per window, 1000 and 2000 px
//
// A bare X server such as Xvfb reports no refresh rate for its screen, and
// the framework then refreshes each window at 100 Hz, its fallback, where on
// a monitor it follows the monitor (60 Hz for most). --refresh gives the
// screen a display mode of that rate first, as a monitor's, so the figures
// can be taken either way.
//
// TOLVEX_VST3, when set, names another bundle to load (an older build, to
// compare against).
#include "DesktopAtoms.h"
#include "ScreenRefresh.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
    explicit HostWindow (juce::Component* content)
        : juce::DocumentWindow ("Tolvex", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (content, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

// What an empty host window holds: one opaque component that paints itself
// when the window asks, as a host's own panel would.
class EmptyContent : public juce::Component
{
public:
    EmptyContent() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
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

enum class Window
{
    none,
    empty,
    editor
};

// One run with the plug-in playing and a window of a width (or none).
Shares measure (juce::VST3PluginFormat& format, Window kind, int width, bool noise, double seconds)
{
    auto plugin = load (format);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot load %s\n", bundlePath().toRawUTF8());
        return {};
    }
    AudioThread audio (*plugin, noise);
    std::unique_ptr<HostWindow> window;
    if (kind != Window::none)
    {
        juce::Component* content = kind == Window::editor ? static_cast<juce::Component*> (plugin->createEditorIfNeeded())
                                                          : new EmptyContent();
        window = std::make_unique<HostWindow> (content);
        content->setSize (width, juce::roundToInt (width * 0.672));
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

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Each round's figures for one width and input: the process's share with the
// empty window and with the editor beyond none, the message thread's, and the
// wake-ups.
struct Differences
{
    std::vector<double> editor, empty, editorOverEmpty, message, wakeUps, emptyWakeUps;
};

struct Options
{
    int rounds = 3;
    int refreshHz = 0; // 0: the screen as the X server gives it
    double seconds = 10.0;
    std::vector<int> widths;
};

Options parse (int argc, char** argv)
{
    Options o;
    int i = 1;
    for (; i + 1 < argc && std::string (argv[i]).rfind ("--", 0) == 0; i += 2)
    {
        if (std::string (argv[i]) == "--rounds")
            o.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::string (argv[i]) == "--refresh")
            o.refreshHz = std::max (0, std::atoi (argv[i + 1]));
    }
    if (i < argc)
        o.seconds = std::atof (argv[i++]);
    for (; i < argc; ++i)
        o.widths.push_back (std::atoi (argv[i]));
    if (o.widths.empty())
        o.widths = { 1000, 2000 };
    return o;
}

const char* inputName (bool noise) { return noise ? "noise" : "silence"; }

void printRun (const char* what, int width, bool noise, const Shares& s)
{
    std::printf ("  %-12s %4d px  %-8s process %5.1f %%  audio %4.1f %%  message thread %4.1f %%  wake-ups %5.0f/s\n",
                 what, width, inputName (noise), s.process, s.audio, s.message, s.wakeUps);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    defineDesktopAtoms();
    if (options.refreshHz > 0 && !setScreenRefreshRate (options.refreshHz))
        return 1;
    const juce::ScopedJuceInitialiser_GUI framework;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        std::printf ("screen refresh as the framework reads it: %s\n",
                     display->verticalFrequencyHz ? (juce::String (*display->verticalFrequencyHz, 1) + " Hz").toRawUTF8()
                                                  : "none (its windows refresh at 100 Hz)");

    juce::VST3PluginFormat format;
    std::map<std::pair<bool, int>, Differences> figures;
    for (int round = 1; round <= options.rounds; ++round)
    {
        std::printf ("round %d of %d, %.0f s per window\n", round, options.rounds, options.seconds);
        for (const bool noise : { true, false })
            for (const int width : options.widths)
            {
                const auto none = measure (format, Window::none, 0, noise, options.seconds);
                const auto empty = measure (format, Window::empty, width, noise, options.seconds);
                const auto editor = measure (format, Window::editor, width, noise, options.seconds);
                if (none.process < 0.0 || empty.process < 0.0 || editor.process < 0.0)
                    return 1;
                printRun ("none", 0, noise, none);
                printRun ("empty window", width, noise, empty);
                printRun ("editor", width, noise, editor);
                auto& d = figures[{ noise, width }];
                d.editor.push_back (editor.process - none.process);
                d.empty.push_back (empty.process - none.process);
                d.editorOverEmpty.push_back (editor.process - empty.process);
                d.message.push_back (editor.message - none.message);
                d.wakeUps.push_back (editor.wakeUps - none.wakeUps);
                d.emptyWakeUps.push_back (empty.wakeUps - none.wakeUps);
            }
    }

    std::printf ("\nmedians of %d rounds, in %% of a core beyond the plug-in playing with no window "
                 "(wake-ups per second beyond it)\n", options.rounds);
    std::printf ("%-16s %22s %22s %22s %16s\n", "case", "editor", "empty window", "editor beyond empty", "message thread");
    for (const auto& [key, d] : figures)
        std::printf ("%4d px, %-7s %12.1f %% (%+5.0f) %12.1f %% (%+5.0f) %20.1f %% %14.1f %%\n", key.second, inputName (key.first),
                     median (d.editor), median (d.wakeUps), median (d.empty), median (d.emptyWakeUps),
                     median (d.editorOverEmpty), median (d.message));
    return 0;
}
