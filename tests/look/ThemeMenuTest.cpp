// The theme menu: its items in both languages, the "My themes" section only
// with theme files and at most 100 of them in natural order, the ticks, and
// what each choice does to the current and stored theme.
#include "Settings.h"
#include "Texts.h"
#include "Theme.h"
#include "ThemeMenu.h"
#include "ThemeTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using fam::tema::Colores;

// Writes a theme named `name` to that name plus the extension in the themes folder and returns the
// file. A failed write is reported as a test failure.
juce::File writeTheme (const juce::String& name, const Colores& colores)
{
    const auto file = fam::tema::carpeta().getChildFile (name + fam::tema::kExtension);
    EXPECT_TRUE (fam::tema::escribe ({ name, colores }, file));
    return file;
}

using uitest::linesOf;

// Collects the ids of the ticked items the iterator visits, in menu order.
std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ids.push_back (it.getItem().itemID);
    return ids;
}

// Unlike the editor fixture, this one uses a stock look-and-feel, and its callback only counts.
// Warnings are only counted, and the language is left to each test.
class ThemeMenuTest : public uitest::HomeTest
{
protected:
    void SetUp() override
    {
        wasEnglish = ui::langEn();
        content.setSize (1000, 672); // without a display, the theme window is kept within this
        ui::loadSavedTheme();
        host.desktop.openFolder = [this] (const juce::File& folder) { openedFolders.push_back (folder); };
        host.desktop.warn = [this] (const juce::String&, const juce::String&, juce::Component*) { ++warnings; };
    }

    void TearDown() override
    {
        ui::setLangEn (wasEnglish);
        ui::customFile() = {};
        ui::applyFactory();
    }

    bool wasEnglish = true;
    juce::Component content;
    juce::LookAndFeel_V4 laf;
    int retranslations = 0;
    std::vector<juce::File> openedFolders;
    int warnings = 0;
    // Counts every retranslation so each choice can be checked for exactly one, or none.
    ThemeEditorHost host { content, laf, [this] { ++retranslations; } };
};

// --------------------------------------------------------------- contents ---

struct MenuTextsCase
{
    bool english;
    std::vector<const char*> lines;
};

class ThemeMenuTexts : public ThemeMenuTest, public ::testing::WithParamInterface<MenuTextsCase>
{
};

// Without theme files there is neither a "My themes" header nor the separator
// before it; the factory theme is ticked.
TEST_P (ThemeMenuTexts, WithoutThemeFiles)
{
    ui::setLangEn (GetParam().english);
    // The folder exists but holds no theme file.
    fam::tema::carpeta().getChildFile ("notes.txt").create(); // a folder with no theme file in it
    std::vector<juce::String> expected;
    for (const auto* line : GetParam().lines)
        expected.push_back (juce::String::fromUTF8 (line));
    // `linesOf` is compared against lines made of the id and text, with " *" for a tick, "---" for
    // separators and brackets for headers. The ids are 200 for the factory theme, 250 to 255 for
    // the family, 400 for "New theme" and 401 for the folder.
    EXPECT_EQ (linesOf (themeMenu::build (fam::tema::lista())), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Languages, ThemeMenuTexts,
    ::testing::Values (MenuTextsCase { true,
                                       { "200 Factory *", "---", "[Family themes]", "250 Jade",
                                         "251 Norvia Mastering", "252 Ice", "253 Fuchsia", "254 Amber", "255 Light",
                                         "---", "400 New theme from these colours...",
                                         "401 Open the themes folder" } },
                       MenuTextsCase { false,
                                       { "200 De serie *", "---", "[Temas de la familia]", "250 Jade",
                                         "251 Norvia Mastering", "252 Hielo", "253 Fucsia", "254 Ambar", "255 Claro",
                                         "---", "400 Crear tema con estos colores...",
                                         "401 Abrir la carpeta de temas" } }));

TEST_F (ThemeMenuTest, MyThemesSectionInBothLanguages)
{
    // One file is enough to add the section. Its name is not translated, and only the last seven
    // lines are compared in each language.
    writeTheme ("Dusk", fam::tema::factory());
    const std::vector<std::vector<juce::String>> expected {
        { "255 Light", "---", "[My themes]", "300 Dusk", "---", "400 New theme from these colours...",
          "401 Open the themes folder" },
        { "255 Claro", "---", "[Mis temas]", "300 Dusk", "---", "400 Crear tema con estos colores...",
          "401 Abrir la carpeta de temas" },
    };
    for (const bool english : { true, false })
    {
        ui::setLangEn (english);
        const auto lines = linesOf (themeMenu::build (fam::tema::lista()));
        ASSERT_GE (lines.size(), 7u);
        EXPECT_EQ (std::vector<juce::String> (lines.end() - 7, lines.end()), expected[english ? 0 : 1]);
    }
}

// 150 files: the first 100 in natural order ("Theme 9" before "Theme 10"),
// ids 300 to 399; the rest cannot be reached.
TEST_F (ThemeMenuTest, ListsTheFirstHundredFilesInNaturalOrder)
{
    ui::setLangEn (true); // the header looked for below
    // Empty files created from 150 down to 1, so the listed order cannot come from creation order.
    for (int i = 150; i >= 1; --i)
        fam::tema::carpeta().getChildFile ("Theme " + juce::String (i) + fam::tema::kExtension).create();
    const auto lines = linesOf (themeMenu::build (fam::tema::lista()));

    const auto header = std::find (lines.begin(), lines.end(), juce::String ("[My themes]"));
    ASSERT_NE (header, lines.end());
    std::vector<juce::String> expected;
    // `kMaxFiles` entries with ids 300 to 399, then the separator; "Theme 101" to "Theme 150" do
    // not appear.
    for (int i = 0; i < themeMenu::kMaxFiles; ++i)
        expected.push_back (juce::String (300 + i) + " Theme " + juce::String (i + 1));
    expected.push_back ("---");
    // Makes sure enough lines follow the header before the slice is taken.
    ASSERT_GT (lines.end() - header, (std::ptrdiff_t) expected.size());
    EXPECT_EQ (std::vector<juce::String> (header + 1, header + 1 + (std::ptrdiff_t) expected.size()), expected);
}

struct TickCase
{
    const char* current;
    std::vector<int> ticked;
};

class ThemeMenuTicks : public ThemeMenuTest, public ::testing::WithParamInterface<TickCase>
{
};

// Exactly the current theme is ticked: a file by its full file name only.
TEST_P (ThemeMenuTicks, TickTheCurrentTheme)
{
    // Listed in order, "Dawn" gets 300 and "Dusk" 301.
    for (const auto* name : { "Dusk", "Dawn" })
        writeTheme (name, fam::tema::factory());
    ui::customFile() = GetParam().current;
    EXPECT_EQ (tickedIds (themeMenu::build (fam::tema::lista())), GetParam().ticked);
}

// "Dusk" without its extension and an unknown family key tick nothing, and an empty choice ticks
// the factory item.
INSTANTIATE_TEST_SUITE_P (Table, ThemeMenuTicks,
                          ::testing::Values (TickCase { "", { 200 } }, TickCase { "familia:jade", { 250 } },
                                             TickCase { "familia:hielo", { 252 } },
                                             TickCase { "familia:claro", { 255 } },
                                             TickCase { "Dawn.oxtema", { 300 } }, TickCase { "Dusk.oxtema", { 301 } },
                                             TickCase { "Dusk", {} }, TickCase { "familia:nada", {} }));

// ---------------------------------------------------------------- choices ---

TEST_F (ThemeMenuTest, FactoryBecomesTheStoredTheme)
{
    // Jade is stored first so choosing the factory theme has something to clear.
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:jade");
    ui::loadSavedTheme();
    const int generation = ui::themeGen.load();

    // The factory choice clears both the current file and the stored setting and raises `themeGen`
    // once.
    themeMenu::choose (themeMenu::kFactory, {}, host);

    EXPECT_EQ (ui::customFile(), "");
    EXPECT_EQ (storedChoice(), "");
    EXPECT_EQ (currentColours(), fam::tema::factory());
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    EXPECT_EQ (retranslations, 1);
}

TEST_F (ThemeMenuTest, EachFamilyThemeBecomesTheStoredTheme)
{
    // Row i has id `kFirstFamily + i` and is stored as "familia:" plus its key. Each choice adds
    // one generation and one retranslation.
    for (int i = 0; i < (int) fam::tema::kTemasFamilia.size(); ++i)
    {
        const auto& row = fam::tema::kTemasFamilia[(size_t) i];
        const int generation = ui::themeGen.load();
        themeMenu::choose (themeMenu::kFirstFamily + i, {}, host);
        EXPECT_EQ (ui::customFile(), juce::String ("familia:") + row.key);
        EXPECT_EQ (storedChoice(), juce::String ("familia:") + row.key);
        EXPECT_EQ (currentColours(), row.colores());
        EXPECT_EQ (ui::themeGen.load(), generation + 1);
        EXPECT_EQ (retranslations, i + 1);
    }
}

TEST_F (ThemeMenuTest, ThemeFileBecomesTheStoredTheme)
{
    const auto colores = fam::tema::kTemasFamilia[3].colores();
    // "Aa first" sorts before "Dusk", so `kFirstFile + 1` picks "Dusk".
    writeTheme ("Aa first", fam::tema::factory());
    writeTheme ("Dusk", colores);
    const auto listed = fam::tema::lista();
    const int generation = ui::themeGen.load();

    themeMenu::choose (themeMenu::kFirstFile + 1, listed, host);

    EXPECT_EQ (ui::customFile(), "Dusk.oxtema");
    EXPECT_EQ (storedChoice(), "Dusk.oxtema");
    EXPECT_EQ (currentColours(), colores);
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    EXPECT_EQ (retranslations, 1);
}

// A file deleted after the menu was built changes nothing; the editor is
// still retranslated, as after every theme choice.
TEST_F (ThemeMenuTest, VanishedFileKeepsTheCurrentTheme)
{
    // The list is taken while the file exists and the file is then deleted.
    const auto file = writeTheme ("Dusk", fam::tema::kTemasFamilia[3].colores());
    const auto listed = fam::tema::lista();
    file.deleteFile();
    const int generation = ui::themeGen.load();

    themeMenu::choose (themeMenu::kFirstFile, listed, host);

    EXPECT_EQ (ui::customFile(), "");
    EXPECT_EQ (storedChoice(), "");
    EXPECT_EQ (currentColours(), fam::tema::factory());
    // Nothing is stored or changed and `themeGen` stays, but the callback still runs once.
    EXPECT_EQ (ui::themeGen.load(), generation);
    EXPECT_EQ (retranslations, 1);
}

// Dismissing the menu, or an id past the files it listed, does nothing.
TEST_F (ThemeMenuTest, DismissalAndUnknownIdsDoNothing)
{
    writeTheme ("Dusk", fam::tema::kTemasFamilia[3].colores());
    const auto listed = fam::tema::lista();
    const int generation = ui::themeGen.load();
    // 0 is dismissal, 199 lies below the factory id, 256 lies past the family, `kFirstFile + 1`
    // lies past the one listed file, and 402 lies past the folder item.
    for (const int id : { 0, 199, 256, themeMenu::kFirstFile + 1, 402 })
        themeMenu::choose (id, listed, host);
    EXPECT_EQ (ui::customFile(), "");
    EXPECT_EQ (ui::themeGen.load(), generation);
    EXPECT_EQ (retranslations, 0);
    EXPECT_EQ (host.editor(), nullptr);
    EXPECT_TRUE (openedFolders.empty());
}

TEST_F (ThemeMenuTest, OpenFolderCreatesItFirst)
{
    // The folder must not exist yet, so its creation is really tested.
    ASSERT_FALSE (fam::tema::carpeta().exists());
    themeMenu::choose (themeMenu::kOpenFolder, {}, host);
    EXPECT_TRUE (fam::tema::carpeta().isDirectory());
    ASSERT_EQ (openedFolders.size(), 1u);
    EXPECT_EQ (openedFolders[0], fam::tema::carpeta());
    // Opening the folder does not retranslate.
    EXPECT_EQ (retranslations, 0);
}

// With more than 100 files listed, "New theme" still opens the editor: ids
// from 400 on never stand for a file.
TEST_F (ThemeMenuTest, NewThemeOpensTheEditorWhateverIsListed)
{
    // Enough files to pass `kMaxFiles`, yet id 400 still opens the editor instead of standing for
    // a file.
    for (int i = 1; i <= 150; ++i)
        writeTheme ("Theme " + juce::String (i), fam::tema::kTemasFamilia[2].colores());
    themeMenu::choose (themeMenu::kNewTheme, fam::tema::lista(), host);

    ASSERT_NE (host.editor(), nullptr);
    ASSERT_NE (host.window(), nullptr);
    EXPECT_EQ (host.window()->getContentComponent(), host.editor());
    // Opening the editor changes neither the choice nor the colours.
    EXPECT_EQ (ui::customFile(), "");
    EXPECT_EQ (currentColours(), fam::tema::factory());

    // With the editor open, the folder choice opens the folder once and leaves the choice alone.
    themeMenu::choose (themeMenu::kOpenFolder, fam::tema::lista(), host);
    EXPECT_EQ (ui::customFile(), "");
    EXPECT_EQ (openedFolders.size(), 1u);
}
} // namespace
