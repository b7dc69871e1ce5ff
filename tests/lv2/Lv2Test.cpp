// Loads the built Tolvex.lv2 bundle and the built Tolvex.vst3 bundle through
// the framework's LV2 and VST3 hosting and checks that a host sees the same
// plug-in in both: identity, parameters (IDs as LV2 symbols, ranges, defaults,
// choices), latency, saved state, sample-identical sound at the same settings,
// and allocation-free processing through the LV2 wrapper.
#include "AllocationCounter.h"
#include "BundlePath.h"
#include "StateText.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
const juce::String kVst3Bundle = vst3BundleToTest().getFullPathName();
const juce::File kLv2Bundle = bundleToTest ("TOLVEX_LV2_BUNDLE", TOLVEX_LV2_PATH);
const juce::String kLv2Uri = TOLVEX_LV2_URI;

using Instance = std::unique_ptr<juce::AudioPluginInstance>;

// One setting in the parameter's own units (a choice by its index).
struct Setting
{
    const char* id;
    float value;
};

// Characterful settings: every band driven, lift, sub and the clipper. The
// values of the continuous parameters sit at quarters of their ranges, so
// that the LV2 host's linear mapping from the normalised value back to the
// parameter's units is exact and both formats receive the same value.
const std::vector<Setting> kHot {
    { "lo_calor", 18.0f }, { "lo_tipo", 4.0f }, { "lo_fundir", 50.0f },
    { "mid_calor", 12.0f }, { "mid_tipo", 3.0f }, { "mid_par", 25.0f },
    { "hi_calor", 18.0f }, { "hi_tipo", 1.0f }, { "hi_modo", 2.0f },
    { "levantar", 6.0f }, { "lo_sub", 25.0f }, { "clip", 1.0f }, { "techo", -6.0f },
    { "xlow", 280.0f }, { "dureza", 75.0f }, { "mezcla", 75.0f }, { "entrada", 6.0f },
};

class Lv2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (kLv2Bundle.isDirectory()) << kLv2Bundle.getFullPathName();
        lv2.searchPathsForPlugins (juce::FileSearchPath (kLv2Bundle.getParentDirectory().getFullPathName()), false, false);
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, kLv2Uri);
        ASSERT_EQ (found.size(), 1);
        lv2Description = *found[0];

        found.clear();
        vst3.findAllTypesForFile (found, kVst3Bundle);
        ASSERT_EQ (found.size(), 1);
        vst3Description = *found[0];

        for (auto* p : reference.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranges[ranged->getParameterID()] = ranged;
    }

    Instance instantiate (juce::AudioPluginFormat& format, const juce::PluginDescription& d,
                          double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (d, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    Instance makeLv2() { return instantiate (lv2, lv2Description); }
    Instance makeVst3() { return instantiate (vst3, vst3Description); }

    static void prepare (juce::AudioPluginInstance& p, double rate, int block)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        // Latency changes reach the host from the message thread, as a real
        // host's event loop would deliver them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    static juce::String symbolOf (const juce::AudioProcessorParameter& p)
    {
        // The host names a plug-in parameter "des:" and its URI, the URI of
        // the plug-in, ":" and the symbol; its own controls (such as the
        // enable switch) are control ports, named "sym:" and the port symbol.
        const auto prefix = "des:" + kLv2Uri + ":";
        if (auto* hosted = dynamic_cast<const juce::AudioPluginInstance::HostedParameter*> (&p))
            if (hosted->getParameterID().startsWith (prefix))
                return hosted->getParameterID().substring (prefix.length());
        return {};
    }

    // The framework's LV2 host takes the bundle's UTF-8 choice labels one
    // byte per character; this reads them as the UTF-8 they are.
    static juce::String fromBundleText (const juce::String& s)
    {
        std::string bytes;
        for (auto c : s)
            bytes.push_back ((char) (unsigned char) c);
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    // The hosted LV2 parameter with the given ID as its symbol.
    static juce::AudioProcessorParameter* lv2Param (juce::AudioPluginInstance& p, const juce::String& id)
    {
        for (auto* prm : p.getParameters())
            if (symbolOf (*prm) == id)
                return prm;
        return nullptr;
    }

    // The hosted VST3 parameter with the same name as the plug-in's parameter.
    juce::AudioProcessorParameter* vst3Param (juce::AudioPluginInstance& p, const juce::String& id)
    {
        const auto name = ranges.at (id)->getName (100);
        for (auto* prm : p.getParameters())
            if (prm->getName (100) == name)
                return prm;
        return nullptr;
    }

    // Sets a value in the parameter's own units the way each host carries it:
    // the VST3 host sends the plug-in's normalised value, the LV2 host the
    // value itself, mapped linearly over the range the bundle declares.
    void apply (juce::AudioPluginInstance& vst3Instance, juce::AudioPluginInstance& lv2Instance, const Setting& s)
    {
        const auto& range = ranges.at (s.id)->getNormalisableRange();
        auto* v = vst3Param (vst3Instance, s.id);
        auto* l = lv2Param (lv2Instance, s.id);
        ASSERT_NE (v, nullptr) << s.id;
        ASSERT_NE (l, nullptr) << s.id;
        v->setValueNotifyingHost (ranges.at (s.id)->convertTo0to1 (s.value));
        l->setValueNotifyingHost ((s.value - range.start) / (range.end - range.start));
    }

    // A two-tone stereo signal in blocks of `block`, the same for every call.
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& p, int blocks, int block)
    {
        juce::AudioBuffer<float> out (2, blocks * block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const int n = k * block + i;
                    buffer.setSample (ch, i, (float) (0.5 * std::sin (0.0571 * n + ch) + 0.2 * std::sin (0.31 * n)));
                }
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * block, buffer, ch, 0, block);
        }
        return out;
    }

    static double energy (const juce::AudioBuffer<float>& b)
    {
        double e = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                e += (double) b.getSample (ch, i) * b.getSample (ch, i);
        return e;
    }

    // Index of the first sample that differs (channel-major), or -1.
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                    return ch * a.getNumSamples() + i;
        return -1;
    }

    // Both formats prepared at 48 kHz in blocks of `block`, then set to the
    // given quality before the first block. The LV2 wrapper prepares the
    // plug-in before a host restores its state, so the quality always
    // changes after preparation there; the VST3 version is driven the same
    // way.
    std::pair<Instance, Instance> preparedPair (int quality, int block)
    {
        auto v = makeVst3();
        auto l = makeLv2();
        if (v == nullptr || l == nullptr)
            return {};
        prepare (*v, 48000, block);
        prepare (*l, 48000, block);
        apply (*v, *l, { "calidad", (float) quality });
        return { std::move (v), std::move (l) };
    }

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    juce::PluginDescription vst3Description, lv2Description;
    TolvexAudioProcessor reference;
    std::map<juce::String, juce::RangedAudioParameter*> ranges;
};
} // namespace

TEST_F (Lv2Test, ScanFindsTheSameEffect)
{
    EXPECT_EQ (lv2Description.pluginFormatName, "LV2");
    // Permanent: LV2 hosts store this URI in their sessions.
    EXPECT_EQ (lv2Description.fileOrIdentifier, "https://ostravox.example/plugins/tolvex");
    EXPECT_EQ (lv2Description.name, vst3Description.name);
    EXPECT_EQ (lv2Description.manufacturerName, vst3Description.manufacturerName);
    EXPECT_EQ (lv2Description.isInstrument, vst3Description.isInstrument);
    EXPECT_EQ (lv2Description.numInputChannels, vst3Description.numInputChannels);
    EXPECT_EQ (lv2Description.numOutputChannels, vst3Description.numOutputChannels);
}

// The LV2 bundle declares the plug-in's one program as a preset under its
// name (a blank label would be a blank entry in LV2 hosts' preset menus).
TEST_F (Lv2Test, TheProgramIsListedByItsName)
{
    const auto name = reference.getProgramName (0);
    ASSERT_TRUE (name.isNotEmpty());

    const auto manifest = juce::File (TOLVEX_LV2_PATH).getChildFile ("manifest.ttl").loadFileAsString();
    juce::StringArray labels;
    for (auto rest = manifest; rest.contains ("rdfs:label");)
    {
        rest = rest.fromFirstOccurrenceOf ("rdfs:label", false, false).trimStart();
        labels.add (rest.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    }
    EXPECT_EQ (labels, juce::StringArray { name });
}

// Every parameter of the plug-in appears in the LV2 version under its ID as
// the symbol, with the same name, range, default and choices as the plug-in
// declares and the VST3 version shows.
TEST_F (Lv2Test, ParametersMatchThePlugInAndTheVst3)
{
    auto v = makeVst3();
    auto l = makeLv2();
    ASSERT_NE (v, nullptr);
    ASSERT_NE (l, nullptr);
    ASSERT_EQ ((int) ranges.size(), reference.getParameters().size());

    int lv2Parameters = 0;
    for (auto* p : l->getParameters())
        if (symbolOf (*p).isNotEmpty())
            ++lv2Parameters;
    EXPECT_EQ (lv2Parameters, (int) ranges.size());
    EXPECT_EQ (v->getParameters().size(), (int) ranges.size());

    for (const auto& [id, own] : ranges)
    {
        SCOPED_TRACE (id.toStdString());
        auto* lp = lv2Param (*l, id);
        auto* vp = vst3Param (*v, id);
        ASSERT_NE (lp, nullptr);
        ASSERT_NE (vp, nullptr);
        EXPECT_EQ (lp->getName (100), own->getName (100));

        const auto& range = own->getNormalisableRange();
        const auto ownDefault = own->convertFrom0to1 (own->getDefaultValue());
        EXPECT_FLOAT_EQ (vp->getDefaultValue(), own->getDefaultValue());
        EXPECT_EQ (vp->getNumSteps(), own->getNumSteps());

        if (dynamic_cast<juce::AudioParameterChoice*> (own) != nullptr)
        {
            EXPECT_EQ (fromBundleText (lp->getAllValueStrings().joinIntoString ("|")),
                       own->getAllValueStrings().joinIntoString ("|"));
            EXPECT_EQ (fromBundleText (lp->getText (lp->getDefaultValue(), 100)), own->getText (own->getDefaultValue(), 100));
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (own) != nullptr)
        {
            EXPECT_TRUE (lp->isBoolean());
            EXPECT_FLOAT_EQ (lp->getDefaultValue(), own->getDefaultValue());
        }
        else
        {
            // The LV2 host shows a continuous parameter's value in its units.
            EXPECT_FALSE (lp->isDiscrete());
            EXPECT_NEAR (lp->getText (0.0f, 100).getFloatValue(), range.start, 1e-4 * std::abs (range.end));
            EXPECT_NEAR (lp->getText (1.0f, 100).getFloatValue(), range.end, 1e-4 * std::abs (range.end));
            EXPECT_NEAR (lp->getText (lp->getDefaultValue(), 100).getFloatValue(), ownDefault,
                         1e-4 * (range.end - range.start));
        }
    }
}

TEST_F (Lv2Test, LatencyMatchesTheVst3AtEachQuality)
{
    // "fase" 1: the linear-phase crossover adds its own latency.
    struct Case { int quality; double rate; int block; int fase = 0; } cases[] {
        { 0, 48000, 512 }, { 1, 48000, 512 }, { 2, 48000, 512 }, { 0, 44100, 256 }, { 2, 96000, 1024 },
        { 1, 48000, 512, 1 }, { 0, 96000, 1024, 1 } };
    std::set<int> latencies;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << ", fase " << c.fase);
        auto v = makeVst3();
        auto l = makeLv2();
        ASSERT_NE (l, nullptr);
        prepare (*v, c.rate, c.block);
        prepare (*l, c.rate, c.block);
        apply (*v, *l, { "calidad", (float) c.quality });
        apply (*v, *l, { "fase", (float) c.fase });
        // The switch completes within a few blocks; each version reports the
        // new latency from its message thread, and the LV2 version through
        // an output port that the host reads after each block.
        render (*v, 40, c.block);
        render (*l, 40, c.block);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        render (*l, 2, c.block);
        EXPECT_EQ (l->getLatencySamples(), v->getLatencySamples());
        latencies.insert (l->getLatencySamples());
    }
    // The qualities differ in latency, so the comparison above means something.
    EXPECT_GE (latencies.size(), 3u);
}

// The same audio, sample for sample, at the defaults and at a hot setting in
// each quality, in two block lengths.
TEST_F (Lv2Test, SoundIsSampleIdenticalToTheVst3)
{
    struct Case { const char* name; bool hot; int quality; int block; } cases[] {
        { "default", false, 1, 512 }, { "hot x1", true, 0, 512 }, { "hot x2", true, 1, 512 },
        { "hot x4", true, 2, 512 }, { "hot x2, 64-sample blocks", true, 1, 64 } };
    juce::AudioBuffer<float> defaultSound;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [v, l] = preparedPair (c.quality, c.block);
        ASSERT_NE (l, nullptr);
        if (c.hot)
            for (const auto& s : kHot)
                apply (*v, *l, s);
        const int blocks = 48000 / c.block;
        auto fromVst3 = render (*v, blocks, c.block);
        auto fromLv2 = render (*l, blocks, c.block);
        EXPECT_GT (energy (fromVst3), 1000.0);
        EXPECT_EQ (firstDifference (fromVst3, fromLv2), -1);
        if (! c.hot)
        {
            defaultSound = fromVst3;
        }
        else if (c.quality == 1 && c.block == 512)
        {
            EXPECT_NE (firstDifference (defaultSound, fromVst3), -1) << "the hot setting changes the sound";
        }
    }
}

// A state saved by the LV2 version restores every parameter in a new
// instance, which then sounds as the VST3 version given the same settings.
TEST_F (Lv2Test, SavedStateRestoresSettingsAndSound)
{
    auto [v, l] = preparedPair (2, 256);
    ASSERT_NE (l, nullptr);
    for (const auto& s : kHot)
        apply (*v, *l, s);
    render (*l, 1, 256);
    juce::MemoryBlock state;
    l->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = makeLv2();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    prepare (*restored, 48000, 256);

    // A new VST3 instance given the same settings once prepared, as the LV2
    // wrapper restores a state into an already prepared plug-in.
    auto fresh = makeVst3();
    prepare (*fresh, 48000, 256);
    vst3Param (*fresh, "calidad")->setValueNotifyingHost (ranges.at ("calidad")->convertTo0to1 (2.0f));
    for (const auto& s : kHot)
        vst3Param (*fresh, s.id)->setValueNotifyingHost (ranges.at (s.id)->convertTo0to1 (s.value));

    auto fromVst3 = render (*fresh, 100, 256);
    auto fromLv2 = render (*restored, 100, 256);
    EXPECT_GT (energy (fromVst3), 1000.0);
    EXPECT_EQ (firstDifference (fromVst3, fromLv2), -1);

    // The plug-in reports its restored values to the host as it runs.
    for (auto* p : l->getParameters())
    {
        if (auto id = symbolOf (*p); id.isNotEmpty())
        {
            EXPECT_NEAR (lv2Param (*restored, id)->getValue(), p->getValue(), 1e-6) << id;
        }
    }
    const auto changed = std::count_if (kHot.begin(), kHot.end(), [&] (const Setting& s) {
        auto* p = lv2Param (*restored, s.id);
        return p->getValue() != p->getDefaultValue();
    });
    EXPECT_EQ (changed, (long) kHot.size());
}

// A state saved before the crossover phase existed (stateVersion 2, no
// "fase"), inside the host's saved LV2 state: it loads with the
// minimum-phase crossover, whatever the instance had, and the rest of the
// state as saved.
TEST_F (Lv2Test, StateSavedBeforeThePhaseLoadsAsMinimumPhase)
{
    auto l = makeLv2();
    ASSERT_NE (l, nullptr);
    prepare (*l, 48000, 256);
    lv2Param (*l, "fase")->setValueNotifyingHost (1.0f);
    lv2Param (*l, "mezcla")->setValueNotifyingHost (0.6f);
    render (*l, 1, 256);
    juce::MemoryBlock state;
    l->getStateInformation (state);
    auto text = state.toString();

    // The processor's own state sits in the host's text as one quoted
    // literal, in the framework's base64 form.
    juce::String literal;
    std::unique_ptr<juce::XmlElement> saved;
    for (int start = text.indexOfChar ('"'); start >= 0 && saved == nullptr; start = text.indexOfChar (start + 1, '"'))
    {
        const int end = text.indexOfChar (start + 1, '"');
        if (end < 0)
            break;
        literal = text.substring (start + 1, end);
        saved = xmlOfStateText (literal);
        start = end;
    }
    ASSERT_NE (saved, nullptr) << text;
    auto* phase = saved->getChildByAttribute ("id", "fase");
    ASSERT_NE (phase, nullptr);
    EXPECT_EQ (phase->getDoubleAttribute ("value"), 1.0);

    const auto olderText = text.replace (literal, stateTextBeforeThePhase (*saved));
    ASSERT_NE (olderText, text);

    auto restored = makeLv2();
    ASSERT_NE (restored, nullptr);
    prepare (*restored, 48000, 256);
    lv2Param (*restored, "fase")->setValueNotifyingHost (1.0f);
    render (*restored, 1, 256);
    ASSERT_EQ (lv2Param (*restored, "fase")->getValue(), 1.0f);
    const auto utf8 = olderText.toStdString();
    restored->setStateInformation (utf8.data(), (int) utf8.size());
    render (*restored, 1, 256);
    EXPECT_EQ (lv2Param (*restored, "fase")->getValue(), 0.0f);
    EXPECT_NEAR (lv2Param (*restored, "mezcla")->getValue(), 0.6f, 1e-6);
}

// The whole path (LV2 host, LV2 wrapper, processor, engine) allocates nothing
// once prepared, including blocks that carry parameter changes.
TEST_F (Lv2Test, ProcessingThroughTheWrapperDoesNotAllocate)
{
    if (! alloccount::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    auto l = makeLv2();
    ASSERT_NE (l, nullptr);
    prepare (*l, 48000, 512);
    auto* heat = lv2Param (*l, "mid_calor");
    auto* lift = lv2Param (*l, "levantar");
    ASSERT_NE (heat, nullptr);
    ASSERT_NE (lift, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The first blocks may settle host-side state: the framework's LV2 host
    // grows a message buffer once, the first time the plug-in reports
    // parameter changes back to it. Count from then on.
    // The host forwards what the plug-in reports to its message thread,
    // which a real host runs all along; here it runs after each change.
    auto changeParameters = [&] (int k) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        heat->setValueNotifyingHost ((float) (k % 30) / 30.0f);
        lift->setValueNotifyingHost ((float) (k % 20) / 20.0f);
    };
    for (int k = 0; k < 30; ++k)
    {
        if (k % 10 == 0)
            changeParameters (k + 5);
        l->processBlock (buffer, midi);
    }

    std::size_t allocations = 0;
    for (int k = 0; k < 100; ++k)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.01 * (k * 512 + i)));
            buffer.setSample (1, i, (float) std::sin (0.02 * (k * 512 + i)));
        }
        if (k % 10 == 0)
            changeParameters (k);
        alloccount::Scope scope;
        l->processBlock (buffer, midi);
        allocations += scope.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (energy (buffer), 1.0);
}
