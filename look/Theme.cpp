/*
 * Holds the built-in colour tables and reads and writes theme files: an "OXTEMA" XML root whose
 * attributes, named by the role keys, each hold one "#rrggbb" colour. The ui half keeps the
 * process-wide colour set and the stored choice, which is "" for the factory theme,
 * "familia:<key>" for a family row, or a file name inside the themes folder. setCustomTheme and
 * loadSavedTheme store or decode that choice, copy eight colours with applyColores, then raise
 * themeGen so editors know to redraw.
 */
#include "Theme.h"

#include "GuardedXml.h"
#include "Settings.h"

namespace fam::tema
{
// An index into these arrays is a role index, the same one Colores, applyColores and the editor's
// swatches use.
const std::array<const char*, kNumRoles> kRoleIds { "fondo", "panel", "placa", "acento",
                                                     "destacado", "texto", "rotulos", "secundario" };
// The labels are UTF-8 bytes; readers turn them into text with juce::String::fromUTF8.
const std::array<const char*, kNumRoles> kRoleEs { "Fondo", "Panel", "Placas", "Acento",
                                                    "Destacado", "Texto", "R\xc3\xb3tulos", "Secundario" };
const std::array<const char*, kNumRoles> kRoleEn { "Background", "Panel", "Plates", "Accent",
                                                    "Highlight", "Text", "Labels", "Secondary" };

// Each row holds a stored key, the Spanish and English names and eight ARGB words in role order;
// every word starts with alpha ff, so each colour is opaque.
const std::array<TemaFamilia, 6> kTemasFamilia { {
    { "jade", "Jade", "Jade",
      { 0xff0b1311, 0xff131d1a, 0xff1c2a26, 0xff2fc08a, 0xffeef5f1, 0xffc3d0ca, 0xff7d8a85, 0xff86928d } },
    { "norvia", "Norvia Mastering", "Norvia Mastering",
      { 0xff1f2827, 0xff2b3534, 0xff3b4746, 0xfff797b7, 0xfffaf4d2, 0xffe9eceb, 0xff9fb3b1, 0xff8fc3c0 } },
    { "hielo", "Hielo", "Ice",
      { 0xff0e1012, 0xff171a1d, 0xff22262a, 0xffe6ecf2, 0xffffffff, 0xffc9d0d6, 0xff7a8289, 0xff6f7a84 } },
    { "fucsia", "Fucsia", "Fuchsia",
      { 0xff120b12, 0xff1c121c, 0xff2a1c2a, 0xffe04ad6, 0xfff6eef6, 0xffd4c6d4, 0xff8a7a8a, 0xff8f8394 } },
    { "ambar", "Ambar", "Amber",
      { 0xff100e0c, 0xff1a1714, 0xff25201b, 0xffe8a23a, 0xfff2efe8, 0xffcfc7bb, 0xff8a847b, 0xff8f8a83 } },
    { "claro", "Claro", "Light",
      { 0xffdfe3df, 0xfff4f5f2, 0xffd3d9d4, 0xff16996a, 0xff15201c, 0xff2b3534, 0xff66726d, 0xff8d9893 } },
} };

namespace
{
// Used whenever no stored family or file loads.
constexpr std::array<juce::uint32, kNumRoles> kFactory { 0xff140b0d, 0xff1e1114, 0xff2b181c, 0xfff04a5e,
                                                         0xffffc7cf, 0xfff1e6e4, 0xff9a8487, 0xffb3263f };

// Converts position by position: argb[i] becomes colores[i].
Colores toColores (const std::array<juce::uint32, kNumRoles>& argb)
{
    Colores colores;
    for (size_t i = 0; i < colores.size(); ++i)
        colores[i] = juce::Colour (argb[i]);
    return colores;
}

// "#rrggbb" or "rrggbb", white space around allowed, any case; nothing else.
std::optional<juce::Colour> parseColour (juce::String text)
{
    text = text.trim();
    // Only one '#' is dropped, so "##a1b2c3" keeps seven characters and fails the length test.
    if (text.startsWithChar ('#'))
        text = text.substring (1);
    if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;
    // For "1a2b3c", getHexValue32 gives 0x1a2b3c, and the OR makes it 0xff1a2b3c; the alpha never
    // comes from the file.
    return juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) text.getHexValue32()));
}

juce::String withoutTrailingDotsAndSpaces (const juce::String& text)
{
    int end = text.length();
    // Example: "Tema.. " becomes "Tema"; a string of only dots and spaces becomes empty.
    while (end > 0 && (text[end - 1] == '.' || text[end - 1] == ' '))
        --end;
    return text.substring (0, end);
}
} // namespace

Colores TemaFamilia::colores() const { return toColores (argb); }

Colores factory() { return toColores (kFactory); }

juce::File carpeta()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Ostravox")
        .getChildFile ("Temas");
}

std::optional<Tema> carga (const juce::File& file)
{
    // A null result or any root tag other than OXTEMA (compared ignoring case) rejects the file.
    const auto xml = loadGuardedXml (file, kMaxFileBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("OXTEMA"))
        return std::nullopt;

    Tema tema;
    // A blank name would leave an empty menu entry: the file name serves then.
    auto nombre = xml->getStringAttribute ("nombre").trim();
    if (nombre.isEmpty())
        nombre = file.getFileNameWithoutExtension();
    // The cut comes before trimEnd, so a 60-character cut that ends in spaces loses them.
    tema.nombre = nombre.substring (0, kMaxNameLength).trimEnd();

    // Every role must parse: one missing or malformed attribute rejects the whole file rather than
    // mixing in defaults. Other attributes, such as "version", are ignored.
    for (size_t role = 0; role < kRoleIds.size(); ++role)
    {
        const auto colour = parseColour (xml->getStringAttribute (kRoleIds[role]));
        if (! colour)
            return std::nullopt;
        tema.colores[role] = *colour;
    }
    return tema;
}

juce::Array<juce::File> lista()
{
    const auto folder = carpeta();
    if (! folder.isDirectory())
        return {};
    // Files only, not recursive, matching "*.oxtema".
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension);
    // Natural order, ignoring case: "tema2" sorts before "tema10".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName(), false) < 0;
    });
    return files;
}

juce::String limpiaNombre (const juce::String& name)
{
    // Trailing dots and spaces are stripped both before and after the 60-character cut, because
    // the cut can expose new ones, as in a name whose 60th character is a space.
    const auto legal = withoutTrailingDotsAndSpaces (juce::File::createLegalFileName (name.trim()));
    return withoutTrailingDotsAndSpaces (legal.substring (0, kMaxNameLength));
}

bool escribe (const Tema& tema, const juce::File& file)
{
    juce::XmlElement xml ("OXTEMA");
    xml.setAttribute ("version", "1");
    // Cut to 60 characters, the same limit carga applies when reading.
    xml.setAttribute ("nombre", tema.nombre.substring (0, kMaxNameLength));
    for (size_t role = 0; role < kRoleIds.size(); ++role)
        xml.setAttribute (kRoleIds[role], "#" + tema.colores[role].toDisplayString (false).toLowerCase());
    // The file is written only after its folder exists or has been created.
    return file.getParentDirectory().createDirectory() && xml.writeTo (file);
}
} // namespace fam::tema

namespace ui
{
namespace
{
// Must match the prefix that ThemeEditor and ThemeMenu build for family choices.
constexpr const char* kFamilyPrefix = "familia:";

// An exact, case-sensitive match; it returns a pointer into the static table or null.
const fam::tema::TemaFamilia* familyFor (const juce::String& choice)
{
    for (const auto& row : fam::tema::kTemasFamilia)
        if (choice == juce::String (kFamilyPrefix) + row.key)
            return &row;
    return nullptr;
}

// A stored file name that cleaning leaves unchanged names a file directly in
// the themes folder: no folder part, no "..", nothing a file name cannot hold.
std::optional<fam::tema::Tema> storedFileTheme (const juce::String& value)
{
    if (fam::tema::limpiaNombre (value) != value)
        return std::nullopt;
    return fam::tema::carga (fam::tema::carpeta().getChildFile (value));
}
} // namespace

juce::String& customFile()
{
    // One value shared by the whole process; it starts empty, which means the factory theme.
    static juce::String current;
    return current;
}

// Role 3 (accent) goes to band[1], role 4 to band[2] and role 7 to band[0], the inverse of the
// editor's currentColores.
void applyColores (const fam::tema::Colores& c)
{
    bg = c[0];
    panel = c[1];
    panel2 = c[2];
    band[1] = c[3];
    band[2] = c[4];
    text = c[5];
    textDim = c[6];
    band[0] = c[7];
}

void applyFactory() { applyColores (fam::tema::factory()); }

bool setCustomTheme (const juce::File& file)
{
    const auto tema = fam::tema::carga (file);
    if (! tema)
        return false;
    // Only the file name is stored; loadSavedTheme looks it up again inside the themes folder.
    customFile() = file.getFileName();
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, customFile());
    applyColores (tema->colores);
    // Raised after the colours are copied, so an editor that sees the new count reads the new
    // colours.
    themeGen.fetch_add (1);
    return true;
}

void loadSavedTheme()
{
    // Cleared first so that a stored value which no longer loads leaves the choice at ""
    // (factory), not at an earlier choice.
    customFile() = {};
    const auto value = fam::openSettings (fam::kSettingsApp)->getValue (fam::settingKey::temaPropio);

    // The factory set is the base; a valid family or file then replaces all eight roles, and an
    // invalid one leaves the factory colours.
    applyFactory();
    if (const auto* row = familyFor (value))
    {
        customFile() = value;
        applyColores (row->colores());
    }
    else if (value.isNotEmpty())
    {
        if (const auto tema = storedFileTheme (value))
        {
            customFile() = value;
            applyColores (tema->colores);
        }
    }
    // Raised in every case, including the factory fallback, so editors redraw after a cancel.
    themeGen.fetch_add (1);
}
} // namespace ui
