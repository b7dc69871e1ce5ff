/*
 * Checks how theme files are read, written, listed and named, and how the saved theme choice is
 * restored and applied, all under the home folder that HomeTest provides. Small helpers build
 * theme XML from an attribute string and write it into the themes folder. A table of file contents
 * checks that `fam::tema::carga` accepts or rejects each file as a whole. Later tests cover the
 * folder location, the listing order, a write then read round trip, name cleaning, and
 * `ui::loadSavedTheme` and `ui::setCustomTheme`, which the tests follow through the colours,
 * `ui::themeGen` and the stored `temaPropio` setting.
 */
#include "Settings.h"
#include "Theme.h"
#include "ThemeTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using uitest::HomeTest;
using fam::tema::Colores;

// All eight roles in role order, each with a distinct colour and a leading space so the string can
// follow `version="1"` directly. `ThemeFileCase` defaults and `mineColours` rely on these exact
// values.
const char* const kGoodRoles = R"( fondo="#101112" panel="#202122" placa="#303132" acento="#404142")"
                               R"( destacado="#505152" texto="#606162" rotulos="#707172" secundario="#808182")";

std::string themeXml (const std::string& attributes, const std::string& root = "OXTEMA")
{
    // The XML declaration plus its CRLF is exactly 40 characters, which the doctype case relies on
    // when it drops the declaration with `substr (40)`. `attributes` must start with a space.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " version=\"1\"" + attributes + "/>\r\n";
}

juce::File writeFile (const juce::File& file, const std::string& content)
{
    // The parent folder is created first, so nested names such as "sub/inner.oxtema" and
    // "a/b.oxtema" can be written, and so can the themes folder itself on first use.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (content.data(), content.size());
    return file;
}

juce::File writeTheme (const juce::String& fileName, const std::string& content)
{
    return writeFile (fam::tema::carpeta().getChildFile (fileName), content);
}

// Swaps one role's quoted value in `kGoodRoles`, closing quote included. For "fondo", start is 1
// and the search for the closing quote begins at 1 + 5 + 2 = 8, finding it at 15, so the section
// from 1 to 15 is replaced.
std::string withRole (const char* role, const char* value)
{
    auto text = juce::String (kGoodRoles);
    const auto start = text.indexOf (juce::String (role) + "=\"");
    const auto end = text.indexOfChar (start + (int) strlen (role) + 2, '"');
    return text.replaceSection (start, end - start + 1, juce::String (role) + "=\"" + value + "\"").toStdString();
}

std::string paddedTo (std::string text, size_t size)
{
    // `size` must not be below the text's length, since the subtraction is unsigned. The trailing
    // spaces after the root element are valid XML, so only the total byte count differs between
    // the two size cases.
    text.append (size - text.size(), ' ');
    return text;
}

struct ThemeFileCase
{
    const char* name;
    std::string content;
    bool accepted;
    // Read only when `accepted` is true. The `expectedFondo` default is `kGoodRoles`'s fondo with
    // full alpha.
    const char* expectedName = "";
    juce::uint32 expectedFondo = 0xff101112;
};

class ThemeFile : public HomeTest, public ::testing::WithParamInterface<ThemeFileCase>
{
};

TEST_P (ThemeFile, IsAcceptedOrRejectedAsAWhole)
{
    const auto& c = GetParam();
    // Every case uses the same file name, so cases without `nombre` expect "Sample theme", the
    // file name without its extension.
    const auto file = writeTheme ("Sample theme.oxtema", c.content);
    const auto tema = fam::tema::carga (file);
    // ASSERT rather than EXPECT, so a wrong verdict stops before dereferencing an empty optional.
    ASSERT_EQ (tema.has_value(), c.accepted);
    if (! c.accepted)
        return;
    EXPECT_EQ (tema->nombre, juce::String::fromUTF8 (c.expectedName));
    EXPECT_EQ (tema->colores[0], juce::Colour (c.expectedFondo));
    // Index 3 is acento in role order. No case that is accepted changes acento.
    EXPECT_EQ (tema->colores[3], juce::Colour (0xff404142));
    // Colours are given as six digits only, and a case with an alpha byte is rejected, so every
    // accepted colour must come out opaque.
    for (const auto& colour : tema->colores)
        EXPECT_TRUE (colour.isOpaque());
}

// Each case is named after its `name` field. Names longer than 60 characters are cut to 60.
// Character references are decoded, so `&#77;&#x69;` reads as "Mi", but a bare ampersand is
// rejected. The zero-byte case passes an explicit length of 22 so the embedded NUL and the byte
// after it stay in the string. Files of exactly 65536 bytes load, and one byte more is refused.
INSTANTIATE_TEST_SUITE_P (
    Table, ThemeFile,
    ::testing::Values (
        ThemeFileCase { "valid", themeXml (std::string (" nombre=\"Noche\"") + kGoodRoles), true, "Noche" },
        ThemeFileCase { "no_name_takes_the_file_name", themeXml (kGoodRoles), true, "Sample theme" },
        ThemeFileCase { "long_name_is_cut_to_60",
                        themeXml (" nombre=\"" + std::string (70, 'n') + "\"" + kGoodRoles), true,
                        "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn" },
        ThemeFileCase { "byte_order_mark", "\xEF\xBB\xBF" + themeXml (kGoodRoles), true, "Sample theme" },
        ThemeFileCase { "lower_case_root", themeXml (kGoodRoles, "oxtema"), true, "Sample theme" },
        ThemeFileCase { "spaces_and_upper_case", themeXml (withRole ("fondo", "  #ABCDEF ")), true, "Sample theme", 0xffabcdef },
        ThemeFileCase { "no_hash", themeXml (withRole ("fondo", "abcdef")), true, "Sample theme", 0xffabcdef },
        ThemeFileCase { "five_digits", themeXml (withRole ("acento", "#40414")), false },
        ThemeFileCase { "seven_digits", themeXml (withRole ("acento", "#4041420")), false },
        ThemeFileCase { "a_g", themeXml (withRole ("acento", "#40414g")), false },
        ThemeFileCase { "two_hashes", themeXml (withRole ("acento", "##404142")), false },
        ThemeFileCase { "alpha_given", themeXml (withRole ("acento", "#ff404142")), false },
        ThemeFileCase { "role_missing", themeXml (juce::String (kGoodRoles).replace ("rotulos=", "rotulo=").toStdString()), false },
        ThemeFileCase { "other_root", themeXml (kGoodRoles, "THEME"), false },
        ThemeFileCase { "not_xml", "fondo=#101112", false },
        ThemeFileCase { "doctype", "<!DOCTYPE OXTEMA [<!ENTITY a \"#101112\">]>" + themeXml (kGoodRoles).substr (40), false },
        // Found by fuzzing: a zero byte inside an attribute once let the parser
        // read past the end of the text.
        ThemeFileCase { "zero_byte_in_attribute", std::string ("<OXTEMA nombre=\"&#x1\0\xca", 22) + kGoodRoles + "/>", false },
        ThemeFileCase { "entity_with_markup_in_text", "<OXTEMA" + std::string (kGoodRoles) + ">&<X>;</OXTEMA>", false },
        ThemeFileCase { "bare_ampersand", themeXml (std::string (" nombre=\"A & B\"") + kGoodRoles), false },
        ThemeFileCase { "character_references", themeXml (std::string (" nombre=\"&#77;&#x69; &amp; t&lt;\"") + kGoodRoles), true, "Mi & t<" },
        ThemeFileCase { "deeply_nested", "<OXTEMA>" + std::string (100000, '<'), false },
        ThemeFileCase { "exactly_65536_bytes", paddedTo (themeXml (kGoodRoles), 65536), true, "Sample theme" },
        ThemeFileCase { "65537_bytes", paddedTo (themeXml (kGoodRoles), 65537), false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (HomeTest, AFolderNamedLikeAThemeIsNoTheme)
{
    // A directory with the theme extension and a file that does not exist must both give an empty
    // result, not an error.
    const auto folder = fam::tema::carpeta().getChildFile ("folder.oxtema");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (fam::tema::carga (folder).has_value());
    EXPECT_FALSE (fam::tema::carga (fam::tema::carpeta().getChildFile ("missing.oxtema")).has_value());
}

TEST_F (HomeTest, ThemesFolderIsUnderTheDocuments)
{
    // The path is relative to HomeTest's home folder, so no test touches the real user's
    // documents.
    EXPECT_EQ (fam::tema::carpeta(), home.path().getChildFile ("Documents/Ostravox/Temas"));
}

TEST_F (HomeTest, ListingIsNaturalOrderIgnoringCaseAndCreatesNothing)
{
    // `lista` is called before anything is written, and the next line checks that it did not
    // create the folder.
    EXPECT_TRUE (fam::tema::lista().isEmpty());
    EXPECT_FALSE (fam::tema::carpeta().exists());

    for (const char* name : { "tema 10.oxtema", "Tema 9.oxtema", "b.oxtema", "notes.txt", "A.OXTEMA" })
        writeTheme (name, themeXml (kGoodRoles));
    // A theme inside a subfolder must not be listed, so the listing does not recurse.
    writeTheme ("sub/inner.oxtema", themeXml (kGoodRoles));

    juce::StringArray names;
    for (const auto& file : fam::tema::lista())
        names.add (file.getFileName());
    // The extension matches in any case, as the framework's wildcard does.
    EXPECT_EQ (names.joinIntoString ("|"), "A.OXTEMA|b.oxtema|Tema 9.oxtema|tema 10.oxtema");
}

TEST_F (HomeTest, WrittenThemeReadsBackWithLowerCaseColoursInRoleOrder)
{
    // The name holds a non-ASCII letter to check that it survives the round trip in UTF-8, while
    // the file name itself is plain ASCII.
    fam::tema::Tema tema { juce::String::fromUTF8 ("Óxido"), fam::tema::kTemasFamilia[4].colores() };
    const auto file = fam::tema::carpeta().getChildFile ("Oxido.oxtema");
    ASSERT_TRUE (fam::tema::escribe (tema, file));

    const auto back = fam::tema::carga (file);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->nombre, tema.nombre);
    EXPECT_EQ (back->colores, tema.colores);

    // The file is parsed directly, apart from `carga`, to check the attribute order and that
    // colours are written as lowercase #rrggbb.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));
    EXPECT_EQ (attributes.joinIntoString (" "), "version nombre fondo panel placa acento destacado texto rotulos secundario");
    EXPECT_EQ (xml->getStringAttribute ("acento"), "#e8a23a");
}

struct CleanCase
{
    const char* input;
    const char* expected;
};

class NameCleaning : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P (NameCleaning, KeepsOnlyWhatAFileNameCanHold)
{
    EXPECT_EQ (fam::tema::limpiaNombre (juce::String::fromUTF8 (GetParam().input)),
               juce::String::fromUTF8 (GetParam().expected));
}

// Path separators, colon, backslash, `?` and `*` are dropped, surrounding spaces are trimmed, and
// trailing dots and the spaces before them go. In "  Mi/tema:nuevo.  " that leaves "Mitemanuevo".
// Leading dots stay, as in "..x.oxtema", but ".." alone becomes empty. Accented letters are kept.
INSTANTIATE_TEST_SUITE_P (Table, NameCleaning,
                          ::testing::Values (CleanCase { "  Mi/tema:nuevo.  ", "Mitemanuevo" },
                                             CleanCase { "Noche", "Noche" },
                                             CleanCase { "../x.oxtema", "..x.oxtema" },
                                             CleanCase { "..", "" },
                                             CleanCase { "a\\b?c*", "abc" },
                                             CleanCase { "Tema rojo ...", "Tema rojo" },
                                             CleanCase { "Cálido", "Cálido" }));

// Restoring the stored choice, as every editor does when it opens.
struct StoredChoice
{
    const char* name;
    const char* stored; // nullptr: no settings file at all
    Colores expected;
    // What `ui::customFile()` must report afterwards. An empty string means the factory colours
    // are in use.
    const char* expectedSelection;
};

// Table entry 2 is the family stored as "familia:hielo" in the SavedTheme cases.
Colores iceColours() { return fam::tema::kTemasFamilia[2].colores(); }

// The same values as `kGoodRoles`, in role order, so these are the colours expected from
// Mine.oxtema.
Colores mineColours()
{
    return { juce::Colour (0xff101112), juce::Colour (0xff202122), juce::Colour (0xff303132), juce::Colour (0xff404142),
             juce::Colour (0xff505152), juce::Colour (0xff606162), juce::Colour (0xff707172), juce::Colour (0xff808182) };
}

class SavedTheme : public HomeTest, public ::testing::WithParamInterface<StoredChoice>
{
protected:
    // Each of these files exists, so a rejected choice shows the path or length check at work
    // rather than a missing file. The 54 L's plus ".oxtema" make a 61-character name, over the 60
    // limit. Broken.oxtema fails only because of a five-digit texto.
    void SetUp() override
    {
        // Files a crafted choice could try to reach.
        writeTheme ("Mine.oxtema", themeXml (kGoodRoles));
        writeTheme ("Broken.oxtema", themeXml (withRole ("texto", "#12345")));
        writeFile (fam::tema::carpeta().getParentDirectory().getChildFile ("x.oxtema"), themeXml (kGoodRoles));
        writeTheme ("a/b.oxtema", themeXml (kGoodRoles));
        writeTheme (juce::String::repeatedString ("L", 54) + ".oxtema", themeXml (kGoodRoles));
        // With no stored value, no setting is written at all, which covers the case where the
        // settings file is absent.
        if (GetParam().stored != nullptr)
            fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, juce::String::fromUTF8 (GetParam().stored));
    }
};

TEST_P (SavedTheme, RestoresTheChoiceOrFallsBackToFactory)
{
    // A known non-factory state first, so a fallback to factory is visible as a change.
    ui::applyColores (iceColours()); // something else before
    const int generation = ui::themeGen.load();

    ui::loadSavedTheme();

    EXPECT_EQ (currentColours(), GetParam().expected);
    EXPECT_EQ (ui::customFile(), GetParam().expectedSelection);
    // Restoring bumps the generation exactly once, whether the choice loads or falls back.
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    // A fallback never rewrites the stored choice.
    const auto stored = fam::openSettings (fam::kSettingsApp)->getValue (fam::settingKey::temaPropio, "<absent>");
    // "<absent>" is the default returned when the key is missing, so the no-settings case also
    // proves that nothing was written.
    EXPECT_EQ (stored, GetParam().stored != nullptr ? juce::String::fromUTF8 (GetParam().stored) : "<absent>");
}

// Only the exact bare name of a file directly in the themes folder is accepted: a leading space is
// not trimmed away, and parent, sub-folder and absolute paths are refused even where the target
// file exists.
INSTANTIATE_TEST_SUITE_P (
    Table, SavedTheme,
    ::testing::Values (StoredChoice { "no_settings_file", nullptr, fam::tema::factory(), "" },
                       StoredChoice { "empty", "", fam::tema::factory(), "" },
                       StoredChoice { "family", "familia:hielo", iceColours(), "familia:hielo" },
                       StoredChoice { "unknown_family", "familia:nada", fam::tema::factory(), "" },
                       StoredChoice { "user_file", "Mine.oxtema", mineColours(), "Mine.oxtema" },
                       StoredChoice { "broken_file", "Broken.oxtema", fam::tema::factory(), "" },
                       StoredChoice { "missing_file", "Gone.oxtema", fam::tema::factory(), "" },
                       StoredChoice { "parent_folder", "../x.oxtema", fam::tema::factory(), "" },
                       StoredChoice { "sub_folder", "a/b.oxtema", fam::tema::factory(), "" },
                       StoredChoice { "absolute_path", "/etc/passwd", fam::tema::factory(), "" },
                       StoredChoice { "padded", " Mine.oxtema", fam::tema::factory(), "" },
                       StoredChoice { "longer_than_60", "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL.oxtema",
                                      fam::tema::factory(), "" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (HomeTest, ChoosingAFileStoresAndAppliesIt)
{
    const auto file = writeTheme ("Mine.oxtema", themeXml (kGoodRoles));
    // Factory colours give a known starting point distinct from Mine.oxtema's colours.
    ui::applyFactory();
    const int generation = ui::themeGen.load();

    ASSERT_TRUE (ui::setCustomTheme (file));
    EXPECT_EQ (currentColours(), mineColours());
    EXPECT_EQ (ui::customFile(), "Mine.oxtema");
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    // The setting holds the bare file name, in the same form `loadSavedTheme` accepts.
    EXPECT_EQ (fam::openSettings (fam::kSettingsApp)->getValue (fam::settingKey::temaPropio), "Mine.oxtema");
}

TEST_F (HomeTest, ABrokenFileChangesNothing)
{
    const auto broken = writeTheme ("Broken.oxtema", themeXml (withRole ("texto", "#12345")));
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, "familia:hielo");
    // Restoring the family choice sets up the state that the failed call must leave alone. The
    // generation is read only after this call, so the restore's own bump is not counted.
    ui::loadSavedTheme();
    const int generation = ui::themeGen.load();

    EXPECT_FALSE (ui::setCustomTheme (broken));
    EXPECT_EQ (currentColours(), iceColours());
    EXPECT_EQ (ui::customFile(), "familia:hielo");
    EXPECT_EQ (ui::themeGen.load(), generation);
    EXPECT_EQ (fam::openSettings (fam::kSettingsApp)->getValue (fam::settingKey::temaPropio), "familia:hielo");
}
} // namespace
