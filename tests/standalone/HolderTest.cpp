// The standalone program's player (the framework's StandalonePluginHolder,
// the same class the Tolvex program runs) driven by a test audio device: the
// audio callback path from the device manager through the player to the
// processor allocates nothing once the device runs, the window shows the
// plug-in's own editor, and the audio settings dialog opens.
#include "AllocationCounter.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// A stereo device that plays only when the test runs one of its periods, on
// the calling thread, as a device's audio thread would.
class TestDevice : public juce::AudioIODevice
{
public:
    TestDevice() : juce::AudioIODevice ("Test device", "Test") {}
    ~TestDevice() override { stop(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return { "Left", "Right" }; }
    juce::Array<double> getAvailableSampleRates() override { return { kRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { kBlock }; }
    int getDefaultBufferSize() override { return kBlock; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb != nullptr)
        {
            cb->audioDeviceAboutToStart (this);
            callback = cb;
        }
    }
    void stop() override
    {
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return kBlock; }
    double getCurrentSampleRate() override { return kRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One period: `in` goes to the device's inputs, `out` receives its outputs.
    void runPeriod (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
    {
        juce::AudioIODeviceCallbackContext context;
        callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), in.getNumChannels(),
                                                    out.getArrayOfWritePointers(), out.getNumChannels(),
                                                    kBlock, context);
    }

private:
    juce::BigInteger activeIns, activeOuts;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class TestDeviceType : public juce::AudioIODeviceType
{
public:
    TestDeviceType() : juce::AudioIODeviceType ("Test") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Test device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new TestDevice(); }
};

// Switches the holder's device manager to the test device, as a user would in
// the audio settings dialog.
TestDevice* useTestDevice (juce::StandalonePluginHolder& holder)
{
    auto& dm = holder.deviceManager;
    dm.addAudioDeviceType (std::make_unique<TestDeviceType>());
    dm.setCurrentAudioDeviceType ("Test", true);
    auto setup = dm.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Test device";
    setup.sampleRate = kRate;
    setup.bufferSize = kBlock;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    const auto error = dm.setAudioDeviceSetup (setup, true);
    EXPECT_TRUE (error.isEmpty()) << error;
    return dynamic_cast<TestDevice*> (dm.getCurrentAudioDevice());
}

void fill (juce::AudioBuffer<float>& in, int k)
{
    for (int i = 0; i < kBlock; ++i)
    {
        in.setSample (0, i, (float) (0.5 * std::sin (0.013 * (k * kBlock + i))));
        in.setSample (1, i, (float) (0.5 * std::sin (0.029 * (k * kBlock + i))));
    }
}

double energy (const juce::AudioBuffer<float>& b)
{
    double e = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            e += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return e;
}
} // namespace

// The audio settings offer both of the program's audio systems.
TEST (StandaloneHolder, OffersJackAndAlsa)
{
    juce::StandalonePluginHolder holder (nullptr, false);
    juce::StringArray names;
    for (auto* type : holder.deviceManager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}

// From the device through the device manager, the holder's block-size guard
// and input muting, the player and the processor: no allocation once the
// device runs, with parameter changes between blocks, input muted or not.
TEST (StandaloneHolder, AudioCallbackPathDoesNotAllocate)
{
    if (! alloccount::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    juce::StandalonePluginHolder holder (nullptr, false);
    auto* device = useTestDevice (holder);
    ASSERT_NE (device, nullptr);
    auto* processor = dynamic_cast<TolvexAudioProcessor*> (holder.processor.get());
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    juce::AudioBuffer<float> in (2, kBlock), out (2, kBlock);
    auto* heat = processor->apvts.getParameter ("mid_calor");
    auto* lift = processor->apvts.getParameter ("levantar");

    for (bool muted : { true, false })
    {
        SCOPED_TRACE (muted ? "input muted" : "input live");
        holder.getMuteInputValue() = muted;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        for (int k = 0; k < 4; ++k)
        {
            fill (in, k);
            device->runPeriod (in, out);
        }

        std::size_t allocations = 0;
        double e = 0.0;
        for (int k = 0; k < 100; ++k)
        {
            fill (in, k);
            if (k % 10 == 0)
            {
                heat->setValueNotifyingHost ((float) (k % 30) / 30.0f);
                lift->setValueNotifyingHost ((float) (k % 20) / 20.0f);
            }
            {
                alloccount::Scope scope;
                device->runPeriod (in, out);
                allocations += scope.count();
            }
            e += energy (out);
        }
        EXPECT_EQ (allocations, 0u);
        // Muted input plays silence through the plug-in; live input is heard.
        if (muted)
        {
            EXPECT_EQ (e, 0.0);
        }
        else
        {
            EXPECT_GT (e, 100.0);
        }
    }
}

// The program's window holds the plug-in's own editor; its options button
// leads to the framework's audio settings dialog with the device selector.
TEST (StandaloneWindow, ShowsThePlugInsEditorAndTheAudioSettings)
{
    juce::StandaloneFilterWindow window ("Tolvex", juce::Colours::black, nullptr, false);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    auto* holder = window.getPluginHolder();
    ASSERT_NE (holder, nullptr);
    auto* editor = dynamic_cast<TolvexAudioProcessorEditor*> (holder->processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isShowing());
    EXPECT_GE (window.getWidth(), editor->getWidth());

    holder->showAudioSettingsDialog();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    juce::DialogWindow* dialog = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            dialog = d;
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShowing());
    bool hasSelector = false;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        hasSelector = hasSelector || dynamic_cast<juce::AudioDeviceSelectorComponent*> (&c) != nullptr;
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*dialog);
    EXPECT_TRUE (hasSelector);
    delete dialog;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
