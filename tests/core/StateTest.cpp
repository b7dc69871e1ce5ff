// Saved state: round trip, byte layout, migration of older states, damaged
// input, and the A/B comparison.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using namespace testsupport;

namespace
{
using Bytes = std::vector<std::uint8_t>;

void putLittleEndian (Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) (v >> (8 * i)));
}

// The binary XML wrapper around a text: magic, length, text, zero byte.
Bytes wrap (const std::string& xml, std::optional<std::uint32_t> length = {})
{
    Bytes b;
    putLittleEndian (b, 0x21324356);
    putLittleEndian (b, length.value_or ((std::uint32_t) xml.size()));
    b.insert (b.end(), xml.begin(), xml.end());
    b.push_back (0);
    return b;
}

Bytes saved (TolvexAudioProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    const auto* d = static_cast<const std::uint8_t*> (mb.getData());
    return Bytes (d, d + mb.getSize());
}

// Restores from an exactly sized heap copy, so that a read past the end is
// caught by the address sanitizer.
void restore (TolvexAudioProcessor& p, const Bytes& b)
{
    auto copy = std::make_unique<std::uint8_t[]> (b.size());
    if (! b.empty())
        std::memcpy (copy.get(), b.data(), b.size());
    p.setStateInformation (b.empty() ? nullptr : copy.get(), (int) b.size());
}

std::unique_ptr<juce::XmlElement> xmlOf (const Bytes& b)
{
    return juce::AudioProcessor::getXmlFromBinary (b.data(), (int) b.size());
}

std::vector<float> rawValues (TolvexAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (getParam (p, dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID));
    return v;
}

// A parameter change the undo manager records (the tree takes parameter
// values when it is flushed, which copyState does).
void undoableChange (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    p.undo.beginNewTransaction();
    setParam (p, id, value);
    p.apvts.copyState();
    ASSERT_TRUE (p.undo.canUndo());
}

float defaultOf (TolvexAudioProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}

void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

// Every one of the 39 parameters, moved away from its default, comes back in
// a fresh instance.
TEST (State, RoundTripRestoresEveryParameter)
{
    TolvexAudioProcessor a;
    const auto& params = a.getParameters();
    ASSERT_EQ (params.size(), 39);
    for (int i = 0; i < params.size(); ++i)
    {
        const float d = params[i]->getDefaultValue();
        params[i]->setValueNotifyingHost (d < 0.5f ? 0.95f - 0.002f * (float) i : 0.05f + 0.002f * (float) i);
        ASSERT_NE (params[i]->getValue(), d) << params[i]->getName (100);
    }
    TolvexAudioProcessor b;
    restore (b, saved (a));
    EXPECT_EQ (rawValues (b), rawValues (a));
}

// The framework's binary XML wrapper: "VC2!", the text length (total - 9),
// one line of UTF-8 XML after the standard declaration, a zero byte. The
// editor size is written only when both sides are above 0; whatever dest held
// before is replaced.
TEST (State, SavedBytesFollowTheBinaryXmlLayout)
{
    struct Case { int w, h; bool sizeWritten; size_t junk; } cases[] {
        { 0, 0, false, 0 }, { 800, 0, false, 0 }, { 0, 600, false, 100 }, { -3, 600, false, 0 }, { 800, 600, true, 5000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        TolvexAudioProcessor p;
        p.uiW = c.w;
        p.uiH = c.h;
        juce::MemoryBlock mb (c.junk, true);
        p.getStateInformation (mb);
        const auto* b = static_cast<const std::uint8_t*> (mb.getData());
        const size_t total = mb.getSize();
        ASSERT_GT (total, 9u);
        EXPECT_EQ (std::string ((const char*) b, 4), "VC2!");
        const std::uint32_t length = (std::uint32_t) b[4] | (std::uint32_t) b[5] << 8 | (std::uint32_t) b[6] << 16 | (std::uint32_t) b[7] << 24;
        EXPECT_EQ (length, total - 9);
        EXPECT_EQ (b[total - 1], 0);

        const std::string text ((const char*) b + 8, total - 9);
        EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text.substr (0, 60);
        EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
        EXPECT_EQ (text.find ('\0'), std::string::npos);

        auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "TOLVEX");
        EXPECT_EQ (xml->getStringAttribute ("stateVersion"), "2");
        EXPECT_EQ (xml->hasAttribute ("uiW"), c.sizeWritten);
        EXPECT_EQ (xml->hasAttribute ("uiH"), c.sizeWritten);
        if (c.sizeWritten)
        {
            EXPECT_EQ (xml->getIntAttribute ("uiW"), c.w);
            EXPECT_EQ (xml->getIntAttribute ("uiH"), c.h);
        }
        int nodes = 0;
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            nodes += e->hasAttribute ("id") && e->hasAttribute ("value") ? 1 : 0;
        EXPECT_EQ (nodes, 39);
    }
}

// Older states get the mid band's own edges from the low and high band edges;
// a node already there is kept; current states are not migrated. Before each
// restore the live values differ from everything expected.
TEST (State, MigrationGivesOlderStatesTheMidBandEdges)
{
    const std::string edges = R"(<PARAM id="xlow" value="250"/><PARAM id="xhigh" value="4000"/>)";
    struct Case { std::string xml; float midFrom, midTo; } cases[] {
        { R"(<TOLVEX stateVersion="1">)" + edges + "</TOLVEX>", 250, 4000 },
        { "<TOLVEX>" + edges + "</TOLVEX>", 250, 4000 }, // no stateVersion: version 0
        { R"(<tolvex stateVersion="1">)" + edges + "</tolvex>", 250, 4000 },
        { R"(<TOLVEX stateVersion="1"><PARAM id="mid_from" value="500"/>)" + edges + "</TOLVEX>", 500, 4000 },
        { R"(<TOLVEX stateVersion="0">)" + edges + R"(<PARAM id="mid_to"/></TOLVEX>)", 250, 3200 },
        { R"(<TOLVEX stateVersion="1"><PARAM id="xlow"/><PARAM id="xhigh" value="4000"/></TOLVEX>)", 180, 4000 },
        { R"(<TOLVEX stateVersion="2">)" + edges + "</TOLVEX>", 180, 3200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        TolvexAudioProcessor p;
        setParam (p, "mid_from", 1000);
        setParam (p, "mid_to", 2000);
        restore (p, wrap (c.xml));
        EXPECT_NEAR (getParam (p, "mid_from"), c.midFrom, 1e-3f * c.midFrom);
        EXPECT_NEAR (getParam (p, "mid_to"), c.midTo, 1e-3f * c.midTo);
        EXPECT_NEAR (getParam (p, "xhigh"), 4000.0f, 0.01f);

        auto again = xmlOf (saved (p));
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getTagName(), "TOLVEX");
        EXPECT_EQ (again->getIntAttribute ("stateVersion"), 2);
    }
}

// migrateState itself: the copied node is appended last with the source's
// stored value unconverted, a non-finite value is removed from any child,
// unknown nodes stay, and the version becomes 2.
TEST (State, MigrateStateChangesTheTreeInPlace)
{
    auto xml = juce::parseXML (R"(<TOLVEX stateVersion="1"><PARAM id="xlow" value="30.5"/><PARAM id="zzz" value="7"/>)"
                               R"(<OTHER id="dureza" value="inf"/><PARAM id="xhigh" value="-nan"/></TOLVEX>)");
    auto tree = juce::ValueTree::fromXml (*xml);
    auto result = TolvexAudioProcessor::migrateState (tree);
    EXPECT_EQ (result, tree);
    EXPECT_EQ ((int) tree.getProperty ("stateVersion"), 2);
    ASSERT_EQ (tree.getNumChildren(), 6);
    EXPECT_EQ (tree.getChild (4).getType().toString(), "PARAM");
    EXPECT_EQ (tree.getChild (4)["id"].toString(), "mid_from");
    EXPECT_EQ (tree.getChild (4)["value"].toString(), "30.5");
    // The copy of a non-finite edge is made, then loses its value like any other.
    EXPECT_EQ (tree.getChild (5)["id"].toString(), "mid_to");
    EXPECT_FALSE (tree.getChild (5).hasProperty ("value"));
    EXPECT_EQ (tree.getChild (1)["value"].toString(), "7");
    EXPECT_FALSE (tree.getChild (2).hasProperty ("value"));
    EXPECT_FALSE (tree.getChild (3).hasProperty ("value"));
}

// The editor size is taken only when both values are in 1..20000; the
// parameters are restored either way.
TEST (State, EditorSizeIsTakenOnlyWhenInRange)
{
    struct Case { const char* attributes; int w, h; } cases[] {
        { R"(uiW="800" uiH="600")", 800, 600 },
        { R"(uiW="20000" uiH="1")", 20000, 1 },
        { R"(uiW="30000" uiH="600")", 640, 480 },
        { R"(uiW="800" uiH="0")", 640, 480 },
        { R"(uiW="-800" uiH="600")", 640, 480 },
        { R"(uiW="800")", 640, 480 },
        { "", 640, 480 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        TolvexAudioProcessor p;
        p.uiW = 640;
        p.uiH = 480;
        restore (p, wrap (std::string ("<TOLVEX stateVersion=\"2\" ") + c.attributes + R"(><PARAM id="salida" value="-7"/></TOLVEX>)"));
        EXPECT_EQ (p.uiW.load(), c.w);
        EXPECT_EQ (p.uiH.load(), c.h);
        EXPECT_EQ (getParam (p, "salida"), -7.0f);

        // A saved state carries the processor's size, not what the restored state held.
        p.uiW = 0;
        auto xml = xmlOf (saved (p));
        ASSERT_NE (xml, nullptr);
        EXPECT_FALSE (xml->hasAttribute ("uiW"));
        EXPECT_FALSE (xml->hasAttribute ("uiH"));
    }
}

// A stored value that is not a finite number makes that parameter take its
// default; the other parameters load. So does a parameter the state does not
// mention at all (the framework alone would keep its current value).
TEST (State, UnusableOrMissingValuesFallBackToTheDefault)
{
    for (const char* bad : { "nan", "NaN", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (bad);
        TolvexAudioProcessor p;
        setParam (p, "dureza", 50);
        setParam (p, "lo_calor", 12);
        setParam (p, "mezcla", 70);
        restore (p, wrap (std::string (R"(<TOLVEX stateVersion="2"><PARAM id="dureza" value=")") + bad
                          + R"("/><PARAM id="mezcla" value="40"/><PARAM id="xlow" value="250"/></TOLVEX>)"));
        EXPECT_EQ (getParam (p, "dureza"), 0.0f);
        EXPECT_EQ (getParam (p, "mezcla"), 40.0f);
        EXPECT_NEAR (getParam (p, "xlow"), 250.0f, 0.01f);
        EXPECT_EQ (getParam (p, "lo_calor"), 0.0f) << "not in the state";
        for (auto* param : p.getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
            if (id != "mezcla" && id != "xlow")
            {
                EXPECT_EQ (getParam (p, id), defaultOf (p, id)) << id;
            }
        }
    }
}

// States saved before the crossover phase existed carry no "fase": they load
// with the minimum-phase crossover, whatever the instance had, and the saved
// state then carries it like any other parameter.
TEST (State, StatesWithoutThePhaseLoadAsMinimumPhase)
{
    for (const char* version : { "1", "2" })
    {
        SCOPED_TRACE (version);
        TolvexAudioProcessor p;
        setParam (p, "fase", 1);
        ASSERT_EQ (getParam (p, "fase"), 1.0f);
        restore (p, wrap (std::string (R"(<TOLVEX stateVersion=")") + version
                          + R"("><PARAM id="xlow" value="250"/><PARAM id="mezcla" value="40"/></TOLVEX>)"));
        EXPECT_EQ (getParam (p, "fase"), 0.0f);
        EXPECT_EQ (getParam (p, "mezcla"), 40.0f);

        setParam (p, "fase", 1);
        TolvexAudioProcessor q;
        restore (q, saved (p));
        EXPECT_EQ (getParam (q, "fase"), 1.0f);
    }
}

// The preset name is carried through save and restore as it is.
TEST (State, PresetNameIsCarriedThrough)
{
    TolvexAudioProcessor a;
    const auto name = juce::String::fromUTF8 ("Brillo \xc3\xb1 \"<&>\"");
    a.apvts.state.setProperty ("presetName", name, nullptr);
    TolvexAudioProcessor b;
    restore (b, saved (a));
    EXPECT_EQ (b.apvts.state.getProperty ("presetName").toString(), name);
    auto xml = xmlOf (saved (b));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), name);
}

// Damaged or crafted input is ignored as a whole: parameters, compare slots,
// undo history and editor size stay as they were, and nothing is read beyond
// the given bytes.
TEST (State, MalformedInputChangesNothing)
{
    TolvexAudioProcessor source;
    setParam (source, "lo_calor", 18);
    const Bytes good = saved (source);
    const std::uint32_t length = (std::uint32_t) good.size() - 9;

    auto cut = [&] (size_t n) { return Bytes (good.begin(), good.begin() + (long) n); };
    auto withLength = [&] (std::uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[(size_t) (4 + i)] = (std::uint8_t) (v >> (8 * i));
        return b;
    };
    auto withByte = [&] (size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    std::string nested;
    for (int i = 0; i < 2 * 100000; ++i)
        nested += i < 100000 ? "<a>" : "</a>";
    Bytes noise = wrap (std::string (300, ' '));
    juce::Random random (5);
    for (size_t i = 8; i + 1 < noise.size(); ++i)
        noise[i] = (std::uint8_t) random.nextInt (256);

    struct Case { const char* what; Bytes bytes; } cases[] {
        { "empty", {} },
        { "one byte", { 0x56 } },
        { "header only", cut (8) },
        { "header and one byte", cut (9) },
        { "truncated in the text", cut (8 + length / 2) },
        { "truncated, length field over-long", withLength (length + 1000) }, // see below: cut afterwards
        { "wrong magic", withByte (0, 0x57) },
        { "zero length", withLength (0) },
        { "length with the sign bit set", withLength (0x80000000u) },
        { "length -1", withLength (0xffffffffu) },
        { "random text", noise },
        { "not XML", wrap ("hello") },
        { "other root", wrap (R"(<TOLVEXX stateVersion="2"><PARAM id="lo_calor" value="3"/></TOLVEXX>)") },
        { "unclosed root", wrap (R"(<TOLVEX stateVersion="2"><PARAM id="lo_calor" value="3"/>)") },
        // These would hang the framework's XML reader or exhaust its stack.
        { "instruction before text", wrap (R"(<?xml version="1.0"?><TOLVEX stateVersion="2"><?p?>x<PARAM id="lo_calor" value="3"/></TOLVEX>)") },
        { "invalid UTF-8 at the end", wrap ("<TOLVEX stateVersion=\"2\" presetName=\"\xff\xff") },
        { "self-referencing entity", wrap (R"(<?xml version="1.0"?><!DOCTYPE TOLVEX [<!ENTITY a "&xa;">]>)"
                                           R"(<TOLVEX stateVersion="2" presetName="&a;"><PARAM id="lo_calor" value="3"/></TOLVEX>)") },
        { "nested 100000 deep", wrap (R"(<TOLVEX stateVersion="2">)" + nested + R"(<PARAM id="lo_calor" value="3"/></TOLVEX>)") },
    };
    cases[5].bytes.resize (8 + length / 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TolvexAudioProcessor p;
        setParam (p, "xlow", 300);
        p.selectCompare (1);
        setParam (p, "mezcla", 50);
        undoableChange (p, "salida", 3);
        p.uiW = 640;
        p.uiH = 480;
        const auto values = rawValues (p);
        const auto slotA = p.compareSlot[0].toXmlString();

        restore (p, c.bytes);
        EXPECT_EQ (rawValues (p), values);
        EXPECT_EQ (p.compareIndex, 1);
        EXPECT_EQ (p.compareSlot[0].toXmlString(), slotA);
        EXPECT_FALSE (p.compareSlot[1].isValid());
        EXPECT_TRUE (p.undo.canUndo());
        EXPECT_EQ (p.uiW.load(), 640);
        EXPECT_EQ (p.uiH.load(), 480);
    }

    TolvexAudioProcessor p;
    p.setStateInformation (good.data(), -1);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (getParam (p, "lo_calor"), 0.0f);
}

// The text is read up to the stated length or the end of the data, whichever
// comes first: a length beyond the data still restores an intact state.
TEST (State, LengthBeyondTheDataReadsWhatIsThere)
{
    TolvexAudioProcessor source;
    setParam (source, "lo_calor", 18);
    Bytes b = saved (source);
    const std::uint32_t length = (std::uint32_t) b.size() - 9 + 1000;
    for (int i = 0; i < 4; ++i)
        b[(size_t) (4 + i)] = (std::uint8_t) (length >> (8 * i));
    TolvexAudioProcessor p;
    restore (p, b);
    EXPECT_EQ (getParam (p, "lo_calor"), 18.0f);
}

// A/B: B on a fresh instance keeps the settings (and remembers them as A);
// edits belong to the current slot; each switch restores the other slot and
// empties the undo history; choosing the current slot does nothing.
TEST (Compare, SwitchingSlotsRestoresTheirSettingsAndEmptiesUndo)
{
    struct Step { const char* editId; float editValue; int select; float calor, xlow; int index; } steps[] {
        { "salida", 3, 1, 0, 180, 1 },       // B on a fresh instance: nothing changes
        { "lo_calor", 12, 0, 0, 180, 0 },    // the edit belonged to B; A restores
        { "xlow", 300, 1, 12, 180, 1 },      // B brings its edit back
        { "lo_calor", 6, 1, 6, 180, 1 },     // B again: nothing happens, undo is kept
        { nullptr, 0, 0, 0, 300, 0 },        // A with its own edit
        { nullptr, 0, 1, 6, 180, 1 },
    };
    TolvexAudioProcessor p;
    EXPECT_EQ (p.compareIndex, 0);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << (s.editId != nullptr ? s.editId : "no edit") << ", then slot " << s.select);
        const int before = p.compareIndex;
        if (s.editId != nullptr)
            undoableChange (p, s.editId, s.editValue);
        const bool couldUndo = p.undo.canUndo();
        p.selectCompare (s.select);
        pumpMessages (30); // let the tree's own timer run: it must not add undo steps
        EXPECT_EQ (p.compareIndex, s.index);
        EXPECT_EQ (getParam (p, "lo_calor"), s.calor);
        EXPECT_EQ (getParam (p, "xlow"), s.xlow);
        EXPECT_EQ (getParam (p, "salida"), 3.0f);
        EXPECT_EQ (p.undo.canUndo(), s.select == before && couldUndo);
    }
}

// Restoring a state forgets both slots, returns to A and empties undo; B then
// starts as a copy of the restored settings.
TEST (Compare, RestoringAStateForgetsTheSlots)
{
    TolvexAudioProcessor source;
    setParam (source, "mezcla", 25);
    const Bytes state = saved (source);

    TolvexAudioProcessor p;
    p.selectCompare (1);
    setParam (p, "mezcla", 80);
    p.selectCompare (0);
    undoableChange (p, "lo_calor", 5);
    restore (p, state);
    pumpMessages (30);
    EXPECT_EQ (p.compareIndex, 0);
    EXPECT_FALSE (p.compareSlot[0].isValid());
    EXPECT_FALSE (p.compareSlot[1].isValid());
    EXPECT_FALSE (p.undo.canUndo());
    EXPECT_EQ (getParam (p, "mezcla"), 25.0f);
    EXPECT_EQ (getParam (p, "lo_calor"), 0.0f);

    p.selectCompare (1);
    EXPECT_EQ (getParam (p, "mezcla"), 25.0f);
}
