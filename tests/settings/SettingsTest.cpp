/*
 * Checks the settings store against a temporary home folder from the HomeTest fixture. Writes go
 * through fam::saveSetting and reads through a freshly opened fam::openSettings, with the file on
 * disk inspected directly. The tests cover where the file lives, that reading creates nothing, the
 * XML layout, case-sensitive keys, skipping unchanged writes, two child processes writing at once,
 * and an unwritable folder. A parameterised suite feeds malformed files that must read as empty
 * and be moved aside by the next write.
 */
#include "Settings.h"
#include "Texts.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using uitest::HomeTest;

juce::File settingsOnDisk() { return fam::settingsFile (fam::kSettingsApp); }

juce::String storedValue (const juce::String& key)
{
    // Opens the settings anew on each call. The "<absent>" fallback tells a missing key apart from
    // any stored value, the empty string included.
    return fam::openSettings (fam::kSettingsApp)->getValue (key, "<absent>");
}

TEST_F (HomeTest, SettingsLiveInTheHomeFolderUnderOstravox)
{
    EXPECT_EQ (settingsOnDisk(), home.path().getChildFile ("Ostravox/Tolvex.settings"));
}

TEST_F (HomeTest, ReadingWithoutAFileGivesAbsentKeysAndCreatesNothing)
{
    for (const char* key : { fam::settingKey::lang, fam::settingKey::tips, fam::settingKey::temaPropio })
        EXPECT_EQ (storedValue (key), "<absent>") << key;
    // Reading must not create the Ostravox folder, let alone the file.
    EXPECT_FALSE (home.path().getChildFile ("Ostravox").exists());
}

TEST_F (HomeTest, AWriteIsXmlAndKeepsTheOtherKeys)
{
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::tips, 0));
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:jade"));
    // Writing tips again after temaPropio shows that a second write to one key leaves the other
    // key in place.
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::tips, 1));

    EXPECT_EQ (storedValue (fam::settingKey::tips), "1");
    EXPECT_EQ (storedValue (fam::settingKey::temaPropio), "familia:jade");
    const auto xml = juce::parseXML (settingsOnDisk());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    // Each key is a child element whose name and val attributes hold the key and its value; tips
    // went from 0 to 1, so "1" is expected.
    const auto* tips = xml->getChildByAttribute ("name", "tips");
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (tips->getStringAttribute ("val"), "1");
}

TEST_F (HomeTest, KeysAreCaseSensitive)
{
    // "Tips" differs from the tips key only in case, so it is stored under its own name and tips
    // stays unset.
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, "Tips", 0));
    EXPECT_EQ (storedValue (fam::settingKey::tips), "<absent>");
}

TEST_F (HomeTest, AValueThatDidNotChangeIsNotWrittenAgain)
{
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:hielo"));
    // Backdating the file means any rewrite shows up as a changed modification time.
    const juce::Time longAgo (2001, 0, 1, 0, 0);
    ASSERT_TRUE (settingsOnDisk().setLastModificationTime (longAgo));

    // Saving the same value again must leave the backdated time untouched.
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:hielo");
    EXPECT_EQ (settingsOnDisk().getLastModificationTime(), longAgo);

    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:ambar");
    EXPECT_NE (settingsOnDisk().getLastModificationTime(), longAgo);
}

// Two processes hammering different keys: each writer re-reads the file under
// the shared lock, so neither loses the other's last value.
TEST_F (HomeTest, TwoProcessesWritingDifferentKeysBothSurvive)
{
    // The final values the test expects are the prefix followed by writes - 1; with 150 writes,
    // tips must end as "1149".
    constexpr int writes = 150;
    auto start = [] (const char* key, const char* prefix) {
        auto child = std::make_unique<juce::ChildProcess>();
        const juce::StringArray command {
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--write-setting", key, prefix, juce::String (writes)
        };
        // wantStdOut lets readAllProcessOutput collect the "done" each child must print.
        EXPECT_TRUE (child->start (command, juce::ChildProcess::wantStdOut));
        return child;
    };
    auto tips = start ("tips", "1");
    auto theme = start ("temaPropio", "t");
    EXPECT_EQ (tips->readAllProcessOutput(), "done");
    EXPECT_EQ (theme->readAllProcessOutput(), "done");
    ASSERT_TRUE (tips->waitForProcessToFinish (30000));
    ASSERT_TRUE (theme->waitForProcessToFinish (30000));

    EXPECT_EQ (storedValue ("tips"), "1" + juce::String (writes - 1));
    EXPECT_EQ (storedValue ("temaPropio"), "t" + juce::String (writes - 1));
}

// Where the file cannot be written, the switch still holds for this process;
// a later process does not see it.
TEST_F (HomeTest, AnUnwritableFolderKeepsTheChangeForThisProcessOnly)
{
    // A plain file where the folder should be: no write can succeed, not even as root.
    ASSERT_TRUE (home.path().getChildFile ("Ostravox").replaceWithText ("in the way"));

    // The save fails because a plain file sits where the folder belongs; the in-process switch is
    // set afterwards.
    EXPECT_FALSE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::tips, 0));
    ui::setTipsOn (false);
    EXPECT_FALSE (ui::tipsOn());
    // A fresh process still reports the default "1", since nothing reached the disk.
    EXPECT_EQ (uitest::runSelf ({ "--probe", "tips" }), "1");
    // Restores tips for the tests that run later in this process.
    ui::setTipsOn (true);
}

// name becomes the test-case suffix through the lambda at the end of INSTANTIATE_TEST_SUITE_P;
// content is written to disk byte for byte.
struct BadFile
{
    const char* name;
    std::string content;
};

std::string deeplyNested (int depth)
{
    // Opens depth elements and closes none; at 200000 this tests nesting depth rather than
    // well-formedness.
    std::string text = "<PROPERTIES>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return text;
}

std::string oversized()
{
    // Well-formed XML padded with 300 * 1024 = 307200 spaces, so only its size makes it
    // unreadable.
    std::string text = "<PROPERTIES><VALUE name=\"tips\" val=\"0\"/>";
    text.append (300 * 1024, ' ');
    return text + "</PROPERTIES>";
}

std::string binaryWithHugeCount()
{
    // Four marker letters followed by four raw bytes and nothing after them.
    std::string text = "PROP";
    text += std::string ("\xff\xff\xff\x7f", 4);
    return text;
}

class UnreadableSettings : public HomeTest, public ::testing::WithParamInterface<BadFile>
{
};

// A file that cannot be read safely gives the defaults, is never handed to
// the framework's parser, and is kept aside (not lost) when the next write
// starts a fresh file.
TEST_P (UnreadableSettings, ReadAsEmptyAndReplacedOnTheNextWrite)
{
    // The settings folder must exist before the raw bad content can be written into it.
    ASSERT_TRUE (settingsOnDisk().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsOnDisk().replaceWithData (GetParam().content.data(), GetParam().content.size()));

    EXPECT_EQ (storedValue (fam::settingKey::tips), "<absent>");
    // A separate process also falls back to the default rather than the bad file's 0.
    EXPECT_EQ (uitest::runSelf ({ "--probe", "tips" }), "1");

    // The first write after a bad file replaces it with a fresh file that holds only lang.
    ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, fam::settingKey::lang, 1));
    EXPECT_EQ (storedValue (fam::settingKey::lang), "1");
    // withFileExtension swaps ".settings" for ".settings.unreadable"; a matching size shows the
    // bad bytes were kept as they were.
    const auto kept = settingsOnDisk().withFileExtension (".settings.unreadable");
    EXPECT_EQ (kept.getSize(), (juce::int64) GetParam().content.size());
}

INSTANTIATE_TEST_SUITE_P (
    Files, UnreadableSettings,
    ::testing::Values (
        BadFile { "not_xml", "tips=0\n" },
        BadFile { "empty", "" },
        BadFile { "wrong_root", "<SETTINGS><VALUE name=\"tips\" val=\"0\"/></SETTINGS>" },
        BadFile { "deeply_nested", deeplyNested (200000) },
        BadFile { "oversized", oversized() },
        BadFile { "doctype", "<!DOCTYPE p [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><PROPERTIES><VALUE name=\"tips\" val=\"&b;\"/></PROPERTIES>" },
        BadFile { "instruction_in_element", "<PROPERTIES><?x y?>text<VALUE name=\"tips\" val=\"0\"/></PROPERTIES>" },
        BadFile { "invalid_utf8", "<PROPERTIES><VALUE name=\"tips\" val=\"\xc3\"/></PROPERTIES>" },
        BadFile { "binary_with_huge_count", binaryWithHugeCount() },
        BadFile { "truncated", "<PROPERTIES><VALUE name=\"tips\" val=\"0\"" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
