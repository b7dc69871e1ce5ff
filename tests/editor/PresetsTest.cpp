// Presets: the folder and its listing, the menu in both languages, loading
// and Init as one undo step that leaves bypass, quality and delta alone,
// damaged files, saving with the extension rule, unwritable targets, and the
// factory bank.
#include "FactoryPresets.h"
#include "GuardedXml.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Texts.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using Values = std::map<juce::String, float>; // parameter ID -> value in its own units

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

bool isKeptByPresets (const juce::String& id) { return id == pid::bypass || id == pid::calidad || id == pid::delta; }

std::vector<juce::RangedAudioParameter*> allParameters (TolvexAudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : p.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    return result;
}

float valueOf (TolvexAudioProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

void set (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setAll (TolvexAudioProcessor& p, const Values& values)
{
    for (const auto& [id, value] : values)
        set (p, id, value);
}

Values defaults (TolvexAudioProcessor& p)
{
    Values values;
    for (auto* parameter : allParameters (p))
        values[parameter->paramID] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    return values;
}

// A legal value for every parameter in the half of its range away from its
// default (so switches are on), different from parameter to parameter.
// `position` (0..1) says how far from the end opposite the default the values
// lie; different positions give different values except for switches.
Values spread (TolvexAudioProcessor& p, float position)
{
    Values values;
    int i = 0;
    for (auto* parameter : allParameters (p))
    {
        const float offset = 0.5f * position + 0.002f * (float) i++;
        const float normalised = parameter->getDefaultValue() < 0.5f ? 1.0f - offset : offset;
        values[parameter->paramID] = parameter->convertFrom0to1 (normalised);
    }
    return values;
}

// Every parameter of `expected` at its value, within the rounding of the
// normalised conversion.
::testing::AssertionResult sameValues (TolvexAudioProcessor& p, const Values& expected)
{
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool ok = true;
    for (const auto& [id, value] : expected)
    {
        const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
        const float actual = valueOf (p, id);
        if (std::abs (actual - value) > 1.0e-5f * (range.end - range.start))
        {
            if (ok)
                result = ::testing::AssertionFailure();
            ok = false;
            result << id << " is " << actual << ", expected " << value << "; ";
        }
    }
    return result;
}

Values only (const Values& values, bool presetParameters)
{
    Values result;
    for (const auto& [id, value] : values)
        if (isKeptByPresets (id) != presetParameters)
            result[id] = value;
    return result;
}

juce::String paramNodes (const Values& values)
{
    juce::String nodes;
    for (const auto& [id, value] : values)
        nodes << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value, 6) << "\"/>";
    return nodes;
}

juce::String presetText (const Values& values, const juce::String& rootAttributes = "stateVersion=\"2\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOLVEX " + rootAttributes + ">" + paramNodes (values) + "</TOLVEX>";
}

juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

using uitest::linesOf;

// The menu's factory section: its header, one sub-menu entry per category in
// the given language, and the separator after it.
std::vector<juce::String> factoryLines (bool english)
{
    std::vector<juce::String> lines { english ? "[Factory presets]" : utf8 ("[Presets de f\xc3\xa1" "brica]") };
    for (const auto& category : factory::kCategories)
        lines.push_back ("0 " + utf8 (english ? category.en : category.es));
    lines.push_back ("---");
    return lines;
}

// The menu's lines with the factory section after the first two (Init and its separator).
std::vector<juce::String> withFactoryLines (std::vector<juce::String> lines, bool english)
{
    const auto factory = factoryLines (english);
    lines.insert (lines.begin() + 2, factory.begin(), factory.end());
    return lines;
}

// What the host hears of parameter changes: "begin ID", "change ID", "end ID".
class HostLog : public juce::AudioProcessorListener
{
public:
    explicit HostLog (TolvexAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("change", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    std::vector<juce::String> events;

private:
    void add (const char* what, int index) { events.push_back (what + (" " + allParameters (processor)[(size_t) index]->paramID)); }

    TolvexAudioProcessor& processor;
};

class PresetsTest : public uitest::HomeTest
{
protected:
    void SetUp() override { wasEnglish = ui::langEn(); }
    void TearDown() override { ui::setLangEn (wasEnglish); }

    // Moves every parameter away from its default (or to the given values),
    // names the settings and starts with an empty undo history.
    Values startFrom (float position, const juce::String& name, const Values& overrides = {})
    {
        auto values = spread (processor, position);
        for (const auto& [id, value] : overrides)
            values[id] = value;
        setAll (processor, values);
        processor.apvts.state.setProperty ("presetName", name, nullptr);
        processor.apvts.copyState(); // the tree takes the values now, not on its next timer tick
        processor.undo.clearUndoHistory();
        return values;
    }

    juce::File presetFile (const juce::String& fileName) const { return presets::folder().getChildFile (fileName); }

    TolvexAudioProcessor processor;
    bool wasEnglish = true;
};

// ---------------------------------------------------------------- folder ---

// The presets folder sits in the documents folder the desktop names, or in
// ~/Documents when it names none.
TEST_F (PresetsTest, FolderIsInTheUsersDocumentsFolder)
{
    const auto standard = home.path().getChildFile ("Documents/Ostravox/Tolvex/Presets");
    EXPECT_EQ (presets::folder(), standard);

    home.path().getChildFile ("Dokumente").createDirectory();
    writeFile (home.path().getChildFile (".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ (presets::folder(), home.path().getChildFile ("Dokumente/Ostravox/Tolvex/Presets"));
}

TEST_F (PresetsTest, ListingAMissingFolderIsEmptyAndCreatesNothing)
{
    EXPECT_TRUE (presets::list().isEmpty());
    EXPECT_FALSE (home.path().getChildFile ("Documents").exists());
}

// Only the folder's own files with the extension ".txpreset" (in any case),
// in plain character order of their paths: capitals before lower case, UTF-8
// last.
TEST_F (PresetsTest, ListingHoldsTheFolderPresetFilesInPlainPathOrder)
{
    for (const char* name : { "airy.txpreset", "Bright.txpreset", "b.txpreset", "Zeta.txpreset", "_under.txpreset",
                              "\xc3\x91u.txpreset", "loud.TXPRESET", "notes.txt", "old.txpreset.bak", "notxpreset",
                              "sub/deep.txpreset" })
        writeFile (presetFile (utf8 (name)), presetText ({}));
    presetFile ("Folder.txpreset").createDirectory();

    const juce::StringArray expected { "Bright.txpreset", "Zeta.txpreset", "_under.txpreset", "airy.txpreset", "b.txpreset",
                                       "loud.TXPRESET", utf8 ("\xc3\x91u.txpreset") };
    EXPECT_EQ (namesOf (presets::list()).joinIntoString ("|"), expected.joinIntoString ("|"));
}

// ------------------------------------------------------------------ menu ---

TEST_F (PresetsTest, MenuOffersInitThePresetsSaveAndTheFolderInEitherLanguage)
{
    struct Case
    {
        bool english;
        juce::StringArray presetFiles;
        std::vector<juce::String> lines;
    };
    const Case cases[] {
        { true, {}, { "1 Init (default settings)", "---", "[My presets]", "2 (none yet) (disabled)", "---",
                      "3 Save preset...", "4 Open the presets folder" } },
        { false, {}, { "1 Init (valores por defecto)", "---", "[Mis presets]", utf8 ("2 (todav\xc3\xad" "a no hay ninguno) (disabled)"),
                       "---", "3 Guardar preset...", "4 Abrir la carpeta de presets" } },
        { true, { "Bright.txpreset", "airy.txpreset", "Warm v2.txt.txpreset" },
          { "1 Init (default settings)", "---", "[My presets]", "1000 Bright", "1001 airy", "1002 Warm v2.txt", "---",
            "3 Save preset...", "4 Open the presets folder" } },
        { false, { "Bright.txpreset" },
          { "1 Init (valores por defecto)", "---", "[Mis presets]", "1000 Bright", "---", "3 Guardar preset...",
            "4 Abrir la carpeta de presets" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.english ? "English, " : "Spanish, ") << c.presetFiles.size() << " presets");
        ui::setLangEn (c.english);
        juce::Array<juce::File> listed;
        for (const auto& name : c.presetFiles)
            listed.add (presetFile (name));
        EXPECT_EQ (linesOf (presets::buildMenu (listed)), withFactoryLines (c.lines, c.english));
    }
}

// A choice acts on the files as they were listed when the menu opened, even
// when the folder has changed since; the disabled entry, a dismissed menu and
// IDs beyond the list do nothing.
TEST_F (PresetsTest, ChoiceActsOnTheFilesListedWhenTheMenuOpened)
{
    const auto warm = spread (processor, 0.3f), bright = spread (processor, 0.6f);
    writeFile (presetFile ("Warm.txpreset"), presetText (warm));
    writeFile (presetFile ("bright.txpreset"), presetText (bright));
    const auto listed = presets::list();
    writeFile (presetFile ("Alpha.txpreset"), presetText (defaults (processor))); // now first on disk

    struct Case
    {
        int id;
        Values expected; // empty: nothing changes
        juce::String name;
    };
    const Case cases[] {
        { 0, {}, "Before" },
        { presets::kNoneYet, {}, "Before" },
        { presets::kFirstPreset, warm, "Warm" },
        { presets::kFirstPreset + 1, bright, "bright" },
        { presets::kFirstPreset + 2, {}, "Before" },
        { presets::kInit, defaults (processor), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto before = startFrom (0.0f, "Before");
        std::unique_ptr<juce::FileChooser> chooser;
        int saves = 0;
        presets::handleChoice (processor, c.id, listed, chooser, nullptr, [&saves] { ++saves; });

        EXPECT_TRUE (sameValues (processor, only (c.expected.empty() ? before : c.expected, true)));
        EXPECT_TRUE (sameValues (processor, only (before, false)));
        EXPECT_EQ (presets::currentName (processor), c.name);
        EXPECT_EQ (chooser, nullptr);
        EXPECT_EQ (saves, 0);
    }
}

// --------------------------------------------------------------- loading ---

// Every preset parameter takes the file's value, bypass, quality and delta
// stay as they were, the name becomes the file's; one undo brings back every
// value as it was when the preset was chosen (a change the tree had not taken
// yet included; the name is not in the undo history) and redo the preset
// again.
TEST_F (PresetsTest, LoadingIsOneUndoStepThatLeavesBypassQualityAndDeltaAlone)
{
    auto preset = spread (processor, 0.6f);
    preset[pid::bypass] = 0.0f;
    preset[pid::delta] = 0.0f;
    preset[pid::calidad] = 2.0f;
    const auto file = writeFile (presetFile ("Warm.txpreset"), presetText (preset));

    // Quality at neither its default nor the preset's value; one more change
    // still pending in the tree, as automation leaves it.
    auto before = startFrom (0.0f, "Old", { { pid::calidad, 0.0f } });
    before[pid::entrada] = -7.0f;
    set (processor, pid::entrada, -7.0f);

    ASSERT_TRUE (presets::load (processor, file));
    EXPECT_TRUE (sameValues (processor, only (preset, true)));
    EXPECT_TRUE (sameValues (processor, only (before, false)));
    EXPECT_EQ (presets::currentName (processor), "Warm");

    ASSERT_TRUE (processor.undo.undo());
    EXPECT_TRUE (sameValues (processor, before));
    EXPECT_EQ (presets::currentName (processor), "Warm");

    ASSERT_TRUE (processor.undo.redo());
    EXPECT_TRUE (sameValues (processor, only (preset, true)));
    EXPECT_TRUE (sameValues (processor, only (before, false)));
}

// The host sees one gesture per preset parameter, and nothing at all of
// bypass, quality and delta.
TEST_F (PresetsTest, LoadingMovesEachParameterInItsOwnGesture)
{
    const auto file = writeFile (presetFile ("Warm.txpreset"), presetText (spread (processor, 0.6f)));
    startFrom (0.0f, "Old");
    HostLog log (processor);

    ASSERT_TRUE (presets::load (processor, file));
    std::vector<juce::String> expected;
    for (auto* parameter : allParameters (processor))
        if (! isKeptByPresets (parameter->paramID))
            for (const char* what : { "begin ", "change ", "end " })
                expected.push_back (what + parameter->paramID);
    EXPECT_EQ (log.events, expected);
}

// What the file holds decides, read as a restored state reads it: older
// layouts are migrated, the root tag's case does not matter, a parameter's
// node is found by its ID whatever its type, parameters the file lacks or
// holds as no number go to their defaults, values beyond the range stop at
// its end, unknown IDs and other root attributes are ignored.
TEST_F (PresetsTest, LoadingTakesWhatTheFileHoldsThroughTheMigration)
{
    struct Case
    {
        const char* name;
        const char* text;
        Values expected; // the rest of the preset parameters take their defaults
    };
    const Case cases[] {
        { "version 1 without the mid band's edges",
          R"(<TOLVEX stateVersion="1"><PARAM id="xlow" value="250"/><PARAM id="xhigh" value="4000"/></TOLVEX>)",
          { { "xlow", 250.0f }, { "xhigh", 4000.0f }, { "mid_from", 250.0f }, { "mid_to", 4000.0f } } },
        { "no version, mid edge present",
          R"(<TOLVEX><PARAM id="xlow" value="250"/><PARAM id="mid_from" value="400"/></TOLVEX>)",
          { { "xlow", 250.0f }, { "mid_from", 400.0f } } },
        { "lower-case root", R"(<tolvex stateVersion="2"><PARAM id="lo_calor" value="6"/></tolvex>)",
          { { "lo_calor", 6.0f } } },
        { "values that are no number",
          R"(<TOLVEX stateVersion="2"><PARAM id="dureza" value="nan"/><PARAM id="techo" value="-inf"/>)"
          R"(<PARAM id="mezcla" value="40"/></TOLVEX>)",
          { { "mezcla", 40.0f } } },
        { "beyond the range",
          R"(<TOLVEX stateVersion="2"><PARAM id="salida" value="1e300"/><PARAM id="entrada" value="-1e300"/>)"
          R"(<PARAM id="mid_tipo" value="42"/></TOLVEX>)",
          { { "salida", 24.0f }, { "entrada", -24.0f }, { "mid_tipo", 9.0f } } },
        { "unknown ID, node without value, node of another type, other root attributes",
          R"(<TOLVEX stateVersion="2" uiW="5" presetName="Other"><PARAM id="nope" value="3"/><PARAM id="lo_nivel"/>)"
          R"(<X id="clip" value="1"/></TOLVEX>)",
          { { "clip", 1.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = startFrom (0.0f, "Old");
        const auto file = writeFile (presetFile ("Case.txpreset"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + utf8 (c.text));

        ASSERT_TRUE (presets::load (processor, file));
        auto expected = only (defaults (processor), true);
        for (const auto& [id, value] : c.expected)
            expected[id] = value;
        EXPECT_TRUE (sameValues (processor, expected));
        EXPECT_TRUE (sameValues (processor, only (before, false)));
        EXPECT_EQ (presets::currentName (processor), "Case");
    }
}

// A file that cannot be read safely, is not XML or is not a Tolvex state
// loads nothing: parameters, name and undo history stay as they were.
TEST_F (PresetsTest, DamagedFilesLoadNothing)
{
    const std::string body = R"(<PARAM id="lo_calor" value="12"/><PARAM id="mezcla" value="10"/>)";
    const std::string valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOLVEX stateVersion=\"2\">" + body + "</TOLVEX>";
    std::string nested = "<TOLVEX>";
    for (int i = 0; i < 5000; ++i)
        nested += "<a>";
    nested += body;
    for (int i = 0; i < 5000; ++i)
        nested += "</a>";
    nested += "</TOLVEX>";
    const std::string padding ((size_t) fam::kMaxStateFileBytes, ' ');

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] {
        { "empty", "" },
        { "not XML", "lo_calor = 12" },
        { "cut short", valid.substr (0, valid.size() - 12) },
        { "another root", "<THEME>" + body + "</THEME>" },
        { "too large", valid.substr (0, valid.size() - 9) + padding + "</TOLVEX>" },
        { "document type", R"(<!DOCTYPE TOLVEX [<!ENTITY v "12">]><TOLVEX><PARAM id="lo_calor" value="&v;"/></TOLVEX>)" },
        { "deep nesting", nested },
        { "processing instruction in an element", "<TOLVEX><?x y?>text" + body + "</TOLVEX>" },
        { "invalid UTF-8", "<TOLVEX presetName=\"\xff\xfe\">" + body + "</TOLVEX>" },
    };
    ASSERT_TRUE (presets::load (processor, writeBytes (presetFile ("Valid.txpreset"), valid))); // the body itself loads

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = startFrom (0.0f, "Before");
        EXPECT_FALSE (presets::load (processor, writeBytes (presetFile ("Bad.txpreset"), c.bytes)));
        EXPECT_TRUE (sameValues (processor, before));
        EXPECT_EQ (presets::currentName (processor), "Before");
        EXPECT_FALSE (processor.undo.canUndo());
    }

    for (const auto& missing : { presetFile ("Gone.txpreset"), presets::folder() })
    {
        const auto before = startFrom (0.0f, "Before");
        EXPECT_FALSE (presets::load (processor, missing)) << missing.getFullPathName();
        EXPECT_TRUE (sameValues (processor, before));
        EXPECT_EQ (presets::currentName (processor), "Before");
    }
}

// ------------------------------------------------------------------ Init ---

// Init sets every preset parameter to its default as one undo step, keeps
// bypass, quality and delta, and clears the name (the button reads PRESETS).
TEST_F (PresetsTest, InitResetsThePresetParametersAndClearsTheName)
{
    const auto before = startFrom (0.3f, "Warm", { { pid::calidad, 0.0f } });

    presets::init (processor);
    EXPECT_TRUE (sameValues (processor, only (defaults (processor), true)));
    EXPECT_TRUE (sameValues (processor, only (before, false)));
    EXPECT_EQ (presets::currentName (processor), "");

    ASSERT_TRUE (processor.undo.undo());
    EXPECT_FALSE (processor.undo.canUndo());
    EXPECT_TRUE (sameValues (processor, before));
}

// ---------------------------------------------------------------- saving ---

// A preset written from one instance brings every preset parameter back in
// another; the file is the state tree with the version and the name.
TEST_F (PresetsTest, SavedPresetLoadsBackEveryParameter)
{
    const auto saved = startFrom (0.2f, "Old");
    const auto file = presetFile ("Deep Warm.txpreset");
    ASSERT_TRUE (presets::save (processor, file));
    EXPECT_EQ (presets::currentName (processor), "Deep Warm");

    TolvexAudioProcessor other;
    set (other, pid::calidad, 0.0f);
    ASSERT_TRUE (presets::load (other, file));
    EXPECT_TRUE (sameValues (other, only (saved, true)));
    EXPECT_TRUE (sameValues (other, { { pid::bypass, 0.0f }, { pid::delta, 0.0f }, { pid::calidad, 0.0f } }));
    EXPECT_EQ (presets::currentName (other), "Deep Warm");
}

// UTF-8 with the XML declaration, carriage-return line feeds, root "TOLVEX"
// with "stateVersion" 2 and the file's name, one "PARAM" per parameter.
TEST_F (PresetsTest, SavedFileIsTheStateTreeWithVersionAndName)
{
    const auto values = startFrom (0.2f, "Old");
    const auto file = presetFile (utf8 ("C\xc3\xa1lido.txpreset"));
    ASSERT_TRUE (presets::save (processor, file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    const auto xml = fam::loadGuardedXml (file, fam::kMaxStateFileBytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TOLVEX");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), utf8 ("C\xc3\xa1lido"));
    EXPECT_EQ (xml->getNumChildElements(), (int) values.size());
    for (const auto& [id, value] : values)
    {
        const auto* node = xml->getChildByAttribute ("id", id);
        ASSERT_NE (node, nullptr) << id;
        EXPECT_EQ (node->getTagName(), "PARAM");
        EXPECT_FLOAT_EQ ((float) node->getDoubleAttribute ("value"), value) << id;
    }
}

// The name typed into the save dialog: kept when it has the extension
// ".txpreset" in any case (the listing shows such files), else the extension
// is appended.
TEST_F (PresetsTest, TypedNamesGetThePresetExtension)
{
    const std::pair<const char*, const char*> cases[] {
        { "Warm", "Warm.txpreset" },
        { "Warm.txpreset", "Warm.txpreset" },
        { "Warm v2.txpreset", "Warm v2.txpreset" },
        { "a.b.txpreset", "a.b.txpreset" },
        { "Warm.txt", "Warm.txt.txpreset" },
        { "Warm.", "Warm..txpreset" },
        { "Warm.TXPRESET", "Warm.TXPRESET" },
        { ".txpreset", ".txpreset" }, // a hidden file, listed as ".txpreset"
        { "Warm.txpresets", "Warm.txpresets.txpreset" },
        { "Warmtxpreset", "Warmtxpreset.txpreset" },
    };
    const auto dir = home.path().getChildFile ("elsewhere");
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ (presets::withPresetExtension (dir.getChildFile (typed)).getFullPathName(),
                   dir.getChildFile (stored).getFullPathName()) << typed;
}

// The dialog proposes the current name, or "Preset", inside the presets
// folder, whatever the name holds.
TEST_F (PresetsTest, SaveDialogProposesTheCurrentNameInThePresetsFolder)
{
    const std::pair<const char*, const char*> cases[] {
        { "", "Preset.txpreset" },
        { "Warm", "Warm.txpreset" },
        { "../../x", ".._.._x.txpreset" },
        { "~root", "~root.txpreset" },
        { "/etc/x", "_etc_x.txpreset" },
    };
    for (const auto& [name, fileName] : cases)
    {
        processor.apvts.state.setProperty ("presetName", name, nullptr);
        EXPECT_EQ (presets::proposedFile (processor).getFullPathName(), presets::folder().getFullPathName() + "/" + fileName)
            << name;
    }
}

// A cancelled dialog writes and changes nothing; a chosen name is stored with
// the extension, becomes the name and shows in the next menu.
TEST_F (PresetsTest, SaveDialogResultIsWrittenWithTheExtension)
{
    startFrom (0.2f, "Old");
    EXPECT_FALSE (presets::saveChosen (processor, {}));
    EXPECT_EQ (presets::currentName (processor), "Old");
    EXPECT_FALSE (presets::folder().exists());

    ASSERT_TRUE (presets::saveChosen (processor, presets::folder().getChildFile ("Mine")));
    EXPECT_TRUE (presetFile ("Mine.txpreset").existsAsFile());
    EXPECT_EQ (presets::currentName (processor), "Mine");
    const auto lines = linesOf (presets::buildMenu (presets::list()));
    EXPECT_NE (std::find (lines.begin(), lines.end(), "1000 Mine"), lines.end());
}

// When the preset cannot be written (a plain file stands where a folder must
// be), save fails, and the blocking file, the parameters and the name stay.
TEST_F (PresetsTest, UnwritableTargetFailsAndLosesNothing)
{
    for (const char* blocked : { "Documents/Ostravox/Tolvex/Presets", "Documents/Ostravox" })
    {
        SCOPED_TRACE (blocked);
        home.path().getChildFile ("Documents").deleteRecursively();
        const auto blocker = writeFile (home.path().getChildFile (blocked), "keep me");
        const auto before = startFrom (0.2f, "Old");

        EXPECT_FALSE (presets::save (processor, presetFile ("Warm.txpreset")));
        EXPECT_TRUE (blocker.existsAsFile());
        EXPECT_EQ (blocker.loadFileAsString(), "keep me");
        EXPECT_TRUE (sameValues (processor, before));
        EXPECT_EQ (presets::currentName (processor), "Old");
    }
}
// --------------------------------------------------------------- factory ---

// The parameter values a preset document names, in their own units.
Values valuesIn (const juce::XmlElement& xml)
{
    Values values;
    for (auto* node : xml.getChildIterator())
        values[node->getStringAttribute ("id")] = (float) node->getDoubleAttribute ("value");
    return values;
}

// Every preset file of the bank's folder made it into the module, each once,
// under names that tell it apart in both languages, and every category has a
// few.
TEST_F (PresetsTest, FactoryBankHoldsEveryPresetFileUnderItsOwnNames)
{
    const auto files = juce::File (TOLVEX_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.txpreset");
    const auto& bank = factory::bank();
    ASSERT_FALSE (files.isEmpty());
    EXPECT_EQ (bank.size(), (size_t) files.size());

    std::set<juce::String> names; // both languages together: a name finds one preset
    std::map<const factory::Category*, int> perCategory;
    for (const auto& preset : bank)
    {
        EXPECT_TRUE (names.insert (preset.nameEn.toLowerCase()).second) << preset.nameEn;
        if (preset.nameEs.toLowerCase() != preset.nameEn.toLowerCase())
        {
            EXPECT_TRUE (names.insert (preset.nameEs.toLowerCase()).second) << preset.nameEs;
        }
        ++perCategory[preset.category];
        EXPECT_EQ (factory::find (preset.nameEn.toUpperCase()), &preset);
        EXPECT_EQ (factory::find (preset.nameEs), &preset);
    }
    for (const auto& category : factory::kCategories)
        EXPECT_GE (perCategory[&category], 3) << category.en;
    EXPECT_EQ (factory::find ("Not a preset"), nullptr);
}

// Each preset document reads through the guarded reader as a current Tolvex
// state and names only parameters a preset may set, once each, with a number
// in the parameter's range (a whole one for switches and choices).
TEST_F (PresetsTest, FactoryPresetsSetOnlyKnownParametersWithinRange)
{
    for (const auto& preset : factory::bank())
    {
        SCOPED_TRACE (preset.nameEn);
        const auto xml = factory::parse (preset);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "TOLVEX");
        EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
        ASSERT_GT (xml->getNumChildElements(), 0);

        std::set<juce::String> seen;
        for (auto* node : xml->getChildIterator())
        {
            const auto id = node->getStringAttribute ("id");
            SCOPED_TRACE (id);
            EXPECT_EQ (node->getTagName(), "PARAM");
            EXPECT_TRUE (seen.insert (id).second);
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_FALSE (isKeptByPresets (id));

            const auto text = node->getStringAttribute ("value");
            const auto value = text.getDoubleValue();
            EXPECT_TRUE (text.containsOnly ("-.0123456789") && text.containsAnyOf ("0123456789")) << text;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
            if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            {
                EXPECT_EQ (value, std::floor (value));
            }
        }
    }
}

// A factory preset loads as a user preset does: its values, every other
// preset parameter at its default, bypass, quality and delta untouched, its
// name in the current language, one undo step. Saved as a user preset it
// loads back to the same values in another instance.
TEST_F (PresetsTest, FactoryPresetsLoadAsOneUndoStepAndRoundTrip)
{
    for (const bool english : { true, false })
        for (const auto& preset : factory::bank())
        {
            SCOPED_TRACE (preset.nameEn + (english ? " in English" : " in Spanish"));
            ui::setLangEn (english);
            const auto before = startFrom (0.0f, "Old", { { pid::calidad, 0.0f } });

            ASSERT_TRUE (presets::load (processor, preset));
            auto expected = only (defaults (processor), true);
            for (const auto& [id, value] : valuesIn (*factory::parse (preset)))
                expected[id] = value;
            EXPECT_TRUE (sameValues (processor, expected));
            EXPECT_TRUE (sameValues (processor, only (before, false)));
            EXPECT_EQ (presets::currentName (processor), english ? preset.nameEn : preset.nameEs);
            EXPECT_EQ (presets::proposedFile (processor).getFileNameWithoutExtension(), presets::currentName (processor));

            const auto file = presetFile ("Copy.txpreset");
            ASSERT_TRUE (presets::save (processor, file));
            TolvexAudioProcessor other;
            ASSERT_TRUE (presets::load (other, file));
            EXPECT_TRUE (sameValues (other, expected));

            ASSERT_TRUE (processor.undo.undo());
            EXPECT_FALSE (processor.undo.canUndo());
            EXPECT_TRUE (sameValues (processor, before));
        }
}

// The factory section offers each category as a sub-menu of its presets, in
// the bank's order and the current language; choosing one loads it, and IDs
// past the bank do nothing.
TEST_F (PresetsTest, FactoryMenuOffersEachCategoryAndLoadsTheChosenPreset)
{
    const auto& bank = factory::bank();
    for (const bool english : { true, false })
    {
        ui::setLangEn (english);
        std::vector<juce::String> expected, offered;
        for (const auto& category : factory::kCategories)
            for (size_t i = 0; i < bank.size(); ++i)
                if (bank[i].category == &category)
                    expected.push_back (juce::String (presets::kFirstFactoryPreset + (int) i) + " " + bank[i].name (english));
        const auto menu = presets::buildMenu ({});
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (const auto* sub = it.getItem().subMenu.get())
                for (const auto& line : linesOf (*sub))
                    offered.push_back (line);
        EXPECT_EQ (offered, expected);
    }

    ui::setLangEn (false);
    const auto chosen = bank.size() / 2;
    std::unique_ptr<juce::FileChooser> chooser;
    presets::handleChoice (processor, presets::kFirstFactoryPreset + (int) chosen, {}, chooser, nullptr, {});
    EXPECT_EQ (presets::currentName (processor), bank[chosen].nameEs);

    const auto before = startFrom (0.0f, "Before");
    presets::handleChoice (processor, presets::kFirstFactoryPreset + (int) bank.size(), {}, chooser, nullptr, {});
    EXPECT_TRUE (sameValues (processor, before));
    EXPECT_EQ (presets::currentName (processor), "Before");
}
} // namespace
