// Loads the built Tolvex.vst3 bundle the way a VST3 host does and checks what
// a host sees: the scan result, the factory's class entries, independent
// instances, audio in both precisions, parameters, latency, saved state and
// allocation-free processing through the VST3 wrapper.
#include "AllocationCounter.h"
#include "BundlePath.h"
#include "StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// The bundle path is computed once, during static initialisation. Every test scans and loads this
// same bundle through it.
const juce::String kBundle = vst3BundleToTest().getFullPathName();

// This is the shared object inside the bundle for the x86_64 Linux layout. The factory test opens
// this file directly with dlopen, bypassing the plug-in format.
juce::String binaryPath() { return kBundle + "/Contents/x86_64-linux/Tolvex.so"; }

class HostTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh scan. A missing binary, or a scan that yields anything other
    // than exactly one description, stops the test before description is read.
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (binaryPath()).existsAsFile()) << binaryPath();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, kBundle);
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    // EXPECT_NE records the format's error text but lets the test go on. On failure the null
    // pointer is returned as it is.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Precision is set before prepareToPlay so the instance prepares for the sample type render
    // will feed it. The 100 ms dispatch loop lets latency reported through the message thread
    // reach getLatencySamples.
    static void prepare (juce::AudioPluginInstance& p, double rate, int block, bool doublePrecision)
    {
        p.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        // The wrapper announces latency changes to the host from the message
        // thread, as a real host's event loop would deliver them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    // This searches linearly by display name, truncated to 100 characters. It returns null when no
    // parameter carries that exact name.
    static juce::AudioProcessorParameter* param (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* prm : p.getParameters())
            if (prm->getName (100) == name)
                return prm;
        return nullptr;
    }

    // One block buffer is reused and processed in place, and each processed block is copied into
    // out at its offset. For example, 20 blocks of 512 give 10240 samples per channel.
    template <typename Sample>
    static void render (juce::AudioPluginInstance& p, juce::AudioBuffer<Sample>& out, int blocks, int block)
    {
        out.setSize (2, blocks * block);
        juce::AudioBuffer<Sample> buffer (2, block);
        juce::MidiBuffer midi;
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    // n is the absolute sample index, so both sines run on across block boundaries
                    // instead of restarting. Channel 1 gets the slower sine shifted by one radian.
                    const int n = k * block + i;
                    buffer.setSample (ch, i, (Sample) (0.5 * std::sin (0.0571 * n + ch) + 0.2 * std::sin (0.31 * n)));
                }
            // processBlock overwrites buffer with its output, which is why the input is rewritten
            // before every block.
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * block, buffer, ch, 0, block);
        }
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
} // namespace

TEST_F (HostTest, ScanFindsOneEffectWithItsIdentity)
{
    EXPECT_EQ (description.name, "Tolvex");
    EXPECT_EQ (description.manufacturerName, "Ostravox");
    EXPECT_EQ (description.version, "1.6.1");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

// The class entries of the module's factory, read through the plain VST3
// factory interface; the identifiers are permanent.
TEST_F (HostTest, FactoryPublishesFixedClassEntries)
{
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here, with
    // dlerror's message.
    void* handle = dlopen (binaryPath().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    // Both Linux module entry points must be exported. The test only looks them up and never calls
    // them.
    ASSERT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    ASSERT_NE (dlsym (handle, "ModuleExit"), nullptr);

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Ostravox");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // This compares for equality, so any flag set alongside kUnicode fails.
    EXPECT_EQ (info.flags, (Steinberg::int32) Steinberg::PFactoryInfo::kUnicode);

    // The 16 bytes of a TUID become 32 uppercase hex digits, two per byte with the leading zero
    // kept, so 0x0A gives "0A".
    auto hex = [] (const Steinberg::TUID cid) {
        juce::String s;
        for (int i = 0; i < 16; ++i)
            s << juce::String::toHexString ((juce::uint8) cid[i]).paddedLeft ('0', 2).toUpperCase();
        return s;
    };

    // Entries are keyed by category, so if two classes shared a category only the last one's id
    // would remain.
    std::map<juce::String, juce::String> classes;
    for (int i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo c {};
        ASSERT_EQ (factory->getClassInfo (i, &c), Steinberg::kResultOk);
        classes[c.category] = hex (c.cid);
        // The compatibility entry is left out of the name and cardinality checks.
        if (juce::String (c.category) != "Plugin Compatibility Class")
        {
            EXPECT_STREQ (c.name, "Tolvex");
            EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        }
    }
    // operator[] yields an empty string for a category no class published, so a missing class
    // fails the comparison instead of throwing.
    EXPECT_EQ (classes["Audio Module Class"], "ABCDEF019182FAEB4F737476546C7678");
    EXPECT_EQ (classes["Component Controller Class"], "ABCDEF011234ABCD4F737476546C7678");
    // The factory is released before dlclose, while the module's code is still mapped.
    factory->release();
    dlclose (handle);
}

TEST_F (HostTest, InstancesAreIndependentAndProcessBothPrecisions)
{
    auto a = instantiate();
    auto b = instantiate();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    EXPECT_EQ (a->getParameters().size(), 39);
    EXPECT_TRUE (a->supportsDoublePrecisionProcessing());
    auto* heatA = param (*a, "Medio Calor");
    ASSERT_NE (heatA, nullptr);
    heatA->setValueNotifyingHost (0.75f);
    // b still reads 0 after a was changed to 0.75, which shows the two instances do not share
    // parameter values.
    EXPECT_FLOAT_EQ (param (*b, "Medio Calor")->getValue(), 0.0f);
    EXPECT_EQ (param (*a, "Calidad")->getCurrentValueAsText(), "x2");

    // a runs in single precision and b in double, so one render pass covers both.
    prepare (*a, 48000, 512, false);
    prepare (*b, 48000, 512, true);
    EXPECT_EQ (a->getLatencySamples(), 49);

    juce::AudioBuffer<float> outA;
    juce::AudioBuffer<double> outB;
    render (*a, outA, 20, 512);
    render (*b, outB, 20, 512);
    // The input carries about 0.145 of power per sample (0.125 from the 0.5 sine, 0.02 from the
    // 0.2 sine). Over 2 × 10240 samples that is near 2970, so a threshold of 100 catches only
    // near-silent output.
    double energyA = 0, energyB = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < outA.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (outA.getSample (ch, i)));
            ASSERT_TRUE (std::isfinite (outB.getSample (ch, i)));
            energyA += outA.getSample (ch, i) * outA.getSample (ch, i);
            energyB += outB.getSample (ch, i) * outB.getSample (ch, i);
        }
    EXPECT_GT (energyA, 100.0);
    EXPECT_GT (energyB, 100.0);
}

TEST_F (HostTest, LatencyFollowsQualityAsTheHostSeesIt)
{
    // Each case gets a fresh instance, so no earlier quality carries over. Latency is read only
    // after prepare, once the wrapper has reported it.
    struct Case { float calidadNormalised; int latency; } cases[] { { 0.0f, 0 }, { 0.5f, 49 }, { 1.0f, 61 } };
    for (const auto& c : cases)
    {
        auto p = instantiate();
        param (*p, "Calidad")->setValueNotifyingHost (c.calidadNormalised);
        prepare (*p, 44100, 256, false);
        EXPECT_EQ (p->getLatencySamples(), c.latency) << c.calidadNormalised;
    }
}

TEST_F (HostTest, SavedStateRestoresParametersAndSound)
{
    auto a = instantiate();
    param (*a, "Medio Calor")->setValueNotifyingHost (0.5f);
    // getValueForText turns the choice label into its normalised value, so the choice is set by
    // label and not by index.
    param (*a, "Medio Tipo")->setValueNotifyingHost (param (*a, "Medio Tipo")->getValueForText ("DOBLEZ"));
    param (*a, "Mezcla")->setValueNotifyingHost (0.6f);
    param (*a, "Corte bajo")->setValueNotifyingHost (0.3f);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    auto b = instantiate();
    b->setStateInformation (state.getData(), (int) state.getSize());
    // Parameters are matched by index, which assumes both instances list them in the same order.
    for (int i = 0; i < a->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue()) << a->getParameters()[i]->getName (100);

    prepare (*a, 48000, 256, false);
    prepare (*b, 48000, 256, false);
    juce::AudioBuffer<float> outA, outB;
    render (*a, outA, 10, 256);
    render (*b, outB, 10, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < outA.getNumSamples(); ++i)
            ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i));
}

// A state saved before the crossover phase existed (stateVersion 2, no
// "fase"), as a host holds it: the host's chunk with the component's state,
// which is the processor's own. It loads through the wrapper with the
// minimum-phase crossover, whatever the instance had, and the rest of the
// state as saved.
TEST_F (HostTest, StateSavedBeforeThePhaseLoadsAsMinimumPhase)
{
    auto a = instantiate();
    param (*a, "Fase")->setValueNotifyingHost (1.0f);
    param (*a, "Mezcla")->setValueNotifyingHost (0.6f);
    juce::MemoryBlock hostState;
    a->getStateInformation (hostState);

    // The host's chunk is XML stored in binary form. Its IComponent child holds the processor's
    // state as text.
    auto chunk = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (chunk, nullptr);
    auto* component = chunk->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    auto saved = xmlOfStateText (component->getAllSubText());
    ASSERT_NE (saved, nullptr) << "the component's state is the processor's";
    auto* phase = saved->getChildByAttribute ("id", "fase");
    ASSERT_NE (phase, nullptr);
    EXPECT_EQ (phase->getDoubleAttribute ("value"), 1.0);

    // The component's text is replaced with the same state minus "fase". The chunk is then
    // re-serialised, so the wrapper sees an ordinary host chunk.
    component->deleteAllTextElements();
    component->addTextElement (stateTextBeforeThePhase (*saved));
    juce::MemoryBlock olderHostState;
    juce::AudioProcessor::copyXmlToBinary (*chunk, olderHostState);

    auto b = instantiate();
    // Fase is set to 1 before loading. Reading 0 afterwards shows a missing "fase" resets the
    // phase rather than keeping the instance's value.
    param (*b, "Fase")->setValueNotifyingHost (1.0f);
    b->setStateInformation (olderHostState.getData(), (int) olderHostState.getSize());
    EXPECT_EQ (param (*b, "Fase")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (param (*b, "Mezcla")->getValue(), param (*a, "Mezcla")->getValue());

    // The same host chunk with "fase" left in keeps the linear phase, and its
    // latency; the older one reports the minimum-phase latency.
    auto c = instantiate();
    c->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_EQ (param (*c, "Fase")->getValue(), 1.0f);
    prepare (*b, 48000, 256, false);
    prepare (*c, 48000, 256, false);
    EXPECT_EQ (b->getLatencySamples(), 49);
    // At 48 kHz the linear-phase crossover adds 5120 samples on top of the oversampler, so
    // anything above 5000 means linear phase is in effect.
    EXPECT_GT (c->getLatencySamples(), 5000);
}

// The whole path a host drives (host buffers, VST3 wrapper, processor,
// engine) allocates nothing once prepared, in both precisions.
TEST_F (HostTest, ProcessingThroughTheWrapperDoesNotAllocate)
{
    if (! alloccount::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    // Each precision gets its own instance, prepared for that precision. Both buffers exist for
    // both passes, but only the one matching the precision is processed.
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        auto p = instantiate();
        param (*p, "Medio Calor")->setValueNotifyingHost (0.7f);
        param (*p, "Levantar")->setValueNotifyingHost (0.5f);
        prepare (*p, 48000, 512, doublePrecision);

        juce::AudioBuffer<float> f (2, 512);
        juce::AudioBuffer<double> d (2, 512);
        f.clear();
        d.clear();
        juce::MidiBuffer midi;
        // The first blocks may settle host-side state; count from then on.
        for (int k = 0; k < 4; ++k)
            doublePrecision ? p->processBlock (d, midi) : p->processBlock (f, midi);

        std::size_t allocations = 0;
        for (int k = 0; k < 100; ++k)
        {
            for (int i = 0; i < 512; ++i)
            {
                // f's channel 0 and d's channel 1 get fresh sine input. The other channel of each
                // keeps the previous block's output.
                f.setSample (0, i, (float) std::sin (0.01 * (k * 512 + i)));
                d.setSample (1, i, std::sin (0.02 * (k * 512 + i)));
            }
            // The scope counts only allocations made during its lifetime, so just the processBlock
            // call is measured. The sample writes above it fall outside the count.
            alloccount::Scope scope;
            doublePrecision ? p->processBlock (d, midi) : p->processBlock (f, midi);
            allocations += scope.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}
