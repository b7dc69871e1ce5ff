// The editor as a host shows it: the built Tolvex.vst3 loaded through the
// framework's VST3 hosting, its editor opened in a real desktop window and
// resized and closed again thirty times while an audio thread keeps
// processing without a single heap allocation, and two
// instances with open editors side by side. Needs a display: CTest runs this
// suite under its own Xvfb server.
#include "AllocationCounter.h"
#include "BundlePath.h"
#include "XServerSync.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
const juce::String kBundle = vst3BundleToTest().getFullPathName();
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Keeps one instance processing stereo audio on its own thread, as a host's
// audio thread does, and notes anything non-finite that comes out.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p)
        : plugin (p), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocks() const { return processed.load(); }
    bool allFinite() const { return finite.load(); }
    // Heap allocations made by processBlock after the first few blocks.
    std::size_t allocations() const { return allocated.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        long n = 0;
        while (running)
        {
            for (int i = 0; i < kBlock; ++i, ++n)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, (float) (0.4 * std::sin (0.031 * (double) n + ch)));
            {
                alloccount::Scope scope;
                plugin.processBlock (buffer, midi);
                if (processed.load() >= kWarmUpBlocks)
                    allocated += scope.count();
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++processed;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> processed { 0 };
    std::atomic<std::size_t> allocated { 0 };
    static constexpr int kWarmUpBlocks = 4;
    std::thread thread;
};

// A plain top-level window holding a plug-in's editor, as a host's plug-in
// window does.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Tolvex", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};

class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, kBundle);
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, kRate, kBlock, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            instance->setRateAndBufferSizeDetails (kRate, kBlock);
            instance->prepareToPlay (kRate, kBlock);
        }
        return instance;
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The framework's host-side window embedding answers some X events with
    // asynchronous calls on itself that are not cancelled when it is deleted.
    // Before a window goes, let the X server deliver every event it owes and
    // the message loop run every call those events posted, however slow the
    // machine: a fixed pause is not enough on a loaded one.
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
        {
            syncWithXServer();
            pump (10);
            auto done = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            while (! *done)
                pump (5);
        }
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F (HostEditor, OpensResizesAndClosesThirtyTimesWhileAudioRuns)
{
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    AudioThread audio (*plugin);

    for (int round = 0; round < 30; ++round)
    {
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << round;
        auto window = std::make_unique<HostWindow> (editor);
        pump (60);
        EXPECT_TRUE (window->isOnDesktop());
        // The plug-in remembers the width the user last gave its window.
        EXPECT_EQ (editor->getWidth(), round == 0 ? 1000 : 1500) << round;
        editor->setSize (1500, 1008);
        pump (50);
        settle();
        EXPECT_EQ (editor->getWidth(), 1500) << round;
        window.reset();
        settle();
    }
    const int before = audio.blocks();
    pump (100);
    EXPECT_GT (audio.blocks(), before); // the audio thread kept going throughout
    EXPECT_TRUE (audio.allFinite());
    if (alloccount::available())
    {
        EXPECT_EQ (audio.allocations(), 0u);
    }
}

TEST_F (HostEditor, TwoInstancesWithOpenEditorsStayIndependent)
{
    auto first = instantiate(), second = instantiate();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioThread audioFirst (*first), audioSecond (*second);

    auto windowFirst = std::make_unique<HostWindow> (first->createEditorIfNeeded());
    auto windowSecond = std::make_unique<HostWindow> (second->createEditorIfNeeded());
    pump (200);

    auto* mix = first->getParameters()[0];
    for (auto* p : first->getParameters())
        if (p->getName (100) == "Mezcla")
            mix = p;
    mix->setValueNotifyingHost (0.3f);
    pump (100);
    for (auto* p : second->getParameters())
    {
        if (p->getName (100) == "Mezcla")
        {
            EXPECT_FLOAT_EQ (p->getValue(), 1.0f);
        }
    }

    settle();
    windowFirst.reset();
    settle();
    EXPECT_TRUE (windowSecond->isOnDesktop());
    windowSecond.reset();
    settle();
    EXPECT_TRUE (audioFirst.allFinite());
    EXPECT_TRUE (audioSecond.allFinite());
}
} // namespace
