/*
 * Builds the theme popup and carries out its choices. Item ids encode each choice: 200 is factory,
 * 250 plus an index picks a family row, 300 plus an index picks a file in the list taken when the
 * menu opened, and 400 and 401 are actions. build ticks the entry whose stored string equals
 * ui::customFile, and choose maps an id back through the same table and list. showThemeMenu lists
 * the folder once and gives that list to both, so file ids keep pointing at the listed files even
 * if the folder changes while the menu is open.
 */
#include "ThemeMenu.h"

#include "Settings.h"
#include "Texts.h"
#include "Theme.h"

namespace themeMenu
{
namespace
{
// Must match the prefix Theme.cpp and ThemeEditor use for stored family choices.
constexpr const char* kFamilyPrefix = "familia:";


juce::String familyChoice (const fam::tema::TemaFamilia& row) { return juce::String (kFamilyPrefix) + row.key; }

// The cap keeps file ids within 300 to 399, below kNewTheme at 400.
int listedCount (const juce::Array<juce::File>& listed) { return juce::jmin (listed.size(), kMaxFiles); }

void addFamilies (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addSectionHeader (ui::tr ("Temas de la familia", "Family themes"));
    const auto& families = fam::tema::kTemasFamilia;
    for (int i = 0; i < (int) families.size(); ++i)
    {
        const auto& row = families[(size_t) i];
        // Row i gets id 250 + i, which is why the table's order fixes the menu ids.
        menu.addItem (kFirstFamily + i, juce::String::fromUTF8 (ui::langEn() ? row.en : row.es), true,
                      ui::customFile() == familyChoice (row));
    }
}

void addFiles (juce::PopupMenu& menu, const juce::Array<juce::File>& listed)
{
    if (listed.isEmpty())
        return;
    menu.addSeparator();
    menu.addSectionHeader (ui::tr ("Mis temas", "My themes"));
    const auto& current = ui::customFile();
    for (int i = 0; i < listedCount (listed); ++i)
        menu.addItem (kFirstFile + i, listed[i].getFileNameWithoutExtension(), true,
                      current.isNotEmpty() && current == listed[i].getFileName());
}

// Makes a built-in theme the current and stored one and tells every editor.
void chooseBuiltIn (const juce::String& choice, const fam::tema::Colores& colores)
{
    // Same order as setCustomTheme: the choice, the setting, the colours, then the counter.
    ui::customFile() = choice;
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, choice);
    ui::applyColores (colores);
    ui::themeGen.fetch_add (1);
}

// Applies a theme chosen in the menu; false when the id chooses no theme.
bool chooseTheme (int id, const juce::Array<juce::File>& listed)
{
    const auto& families = fam::tema::kTemasFamilia;
    // The factory choice is stored as "".
    if (id == kFactory)
        chooseBuiltIn ({}, fam::tema::factory());
    else if (juce::isPositiveAndBelow (id - kFirstFamily, (int) families.size()))
        chooseBuiltIn (familyChoice (families[(size_t) (id - kFirstFamily)]),
                       families[(size_t) (id - kFirstFamily)].colores());
    else if (juce::isPositiveAndBelow (id - kFirstFile, listedCount (listed)))
        ui::setCustomTheme (listed[id - kFirstFile]);
    else
        return false;
    return true;
}
} // namespace

juce::PopupMenu build (const juce::Array<juce::File>& listed)
{
    juce::PopupMenu menu;
    menu.addItem (kFactory, ui::tr ("De serie", "Factory"), true, ui::customFile().isEmpty());
    addFamilies (menu);
    addFiles (menu, listed);
    menu.addSeparator();
    menu.addItem (kNewTheme, ui::tr ("Crear tema con estos colores...", "New theme from these colours..."));
    menu.addItem (kOpenFolder, ui::tr ("Abrir la carpeta de temas", "Open the themes folder"));
    return menu;
}

void choose (int id, const juce::Array<juce::File>& listed, ThemeEditorHost& host)
{
    // A theme choice retranslates the host; other ids fall through to the two actions, and any
    // remaining id does nothing.
    if (chooseTheme (id, listed))
        host.retranslate();
    else if (id == kNewTheme)
        host.openThemeEditor();
    else if (id == kOpenFolder)
        openThemesFolder (host.desktop);
}
} // namespace themeMenu

void showThemeMenu (ThemeEditorHost& host, juce::Component& anchor)
{
    const auto listed = fam::tema::lista();
    auto menu = themeMenu::build (listed);
    // The menu is drawn with the host's look-and-feel.
    menu.setLookAndFeel (&host.lookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (anchor.getScreenBounds()),
                        [content = juce::Component::SafePointer<juce::Component> (&host.content()), &host,
                         listed] (int id) {
                            // If the plug-in content was deleted while the menu was open, the
                            // SafePointer is null and the choice is dropped.
                            if (content != nullptr)
                                themeMenu::choose (id, listed, host);
                        });
}
