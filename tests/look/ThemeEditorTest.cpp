// The theme editor and its window: layout, starting colours and name,
// previews through the colour picker that leave the theme counter alone,
// saving with name cleaning, overwriting and the failure warning, cancel and
// the close button restoring the stored theme, the folder button, the window
// and its placement beside the plug-in window, and snapshots.
#include "LookAndFeel.h"
#include "MainPanel.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "Texts.h"
#include "Theme.h"
#include "ThemeEditor.h"
#include "ThemeWindow.h"
#include "ThemeTestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using fam::tema::Colores;

// Writes the choice under the theme setting key of the app settings and then loads it. The current
// colours and `ui::customFile()` then follow a stored choice, so cancel, close or a failed save
// have something to return to or keep.
void storeAndLoad (const juce::String& choice)
{
    fam::saveSetting (fam::kSettingsApp, fam::settingKey::temaPropio, choice);
    ui::loadSavedTheme();
}

// Colours of the first and sixth family themes, taken once. Tests apply, store or save them and
// compare the outcome with these.
const Colores jade = fam::tema::kTemasFamilia[0].colores();
const Colores claro = fam::tema::kTemasFamilia[5].colores();

// One recorded call of the host's warn hook. The failed-save test checks the title, the message
// and the component the warning was requested near.
struct Warning
{
    juce::String title, message;
    juce::Component* near;
};

// The fixture forces English, loads the saved theme and hands its colours to the look-and-feel. It
// also replaces the host's desktop hooks, so folder openings and warnings are recorded in vectors
// instead of reaching the desktop. `TearDown` returns to the factory theme for the next test.
class ThemeEditorTest : public uitest::HomeTest
{
protected:
    void SetUp() override
    {
        // Kept so `TearDown` can put the language back after tests that switch it.
        wasEnglish = ui::langEn();
        content.setSize (1000, 672); // without a display, the theme window is kept within this
        ui::setLangEn (true);
        ui::loadSavedTheme();
        // The look-and-feel takes the loaded colours before any editor opens, so the editor starts
        // drawn in them.
        laf.applyColours();
        // Only the recorded folder is checked later; nothing is opened on the desktop.
        host.desktop.openFolder = [this] (const juce::File& folder) { openedFolders.push_back (folder); };
        host.desktop.warn = [this] (const juce::String& title, const juce::String& message, juce::Component* near) {
            warnings.push_back ({ title, message, near });
        };
    }

    void TearDown() override
    {
        // Any editor and window still open go before the language and theme are reset.
        host.close();
        ui::setLangEn (wasEnglish);
        // Clearing the chosen file and applying the factory colours leaves no custom theme behind
        // for the next test.
        ui::customFile() = {};
        ui::applyFactory();
    }

    // Asks the host to open an editor and returns the one it now holds. A second call replaces the
    // first editor; see `OpeningAgainReplacesWithoutRestoring`.
    ThemeEditor& open()
    {
        host.openThemeEditor();
        return *host.editor();
    }

    bool wasEnglish = true;
    juce::Component content;
    TolvexLookAndFeel laf;
    // Counts calls of the host's callback. Tests expect one per preview, cancel or close.
    int retranslations = 0;
    std::vector<juce::File> openedFolders;
    std::vector<Warning> warnings;
    // Like the plug-in editor's: the look-and-feel takes the colours again.
    ThemeEditorHost host { content, laf, [this] {
                              // Each preview or restore should reach this once;
                              // `PreviewIsOpaqueAndIgnoresUnknownRoles` relies on the count
                              // staying at 1.
                              ++retranslations;
                              laf.applyColours();
                          } };
};

// Counts pixels exactly equal to the colour by visiting every row and column. Blended edge pixels
// do not match, so callers test for "more than some" rather than an exact figure.
int pixelsOf (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}

// ----------------------------------------------------------------- layout ---

TEST_F (ThemeEditorTest, Layout)
{
    // The editor is 440 by 300 whatever its position.
    auto& editor = open();
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 440, 300));
    // Eight swatches, each 44 by 26, in two columns at x 20 and x 230 and rows 36 apart from y 50
    // (50, 86, 122, 158). Roles 0 to 3 go down the left column and roles 4 to 7 down the right.
    const std::vector<juce::Rectangle<int>> swatches { { 20, 50, 44, 26 },  { 20, 86, 44, 26 },  { 20, 122, 44, 26 },
                                                       { 20, 158, 44, 26 }, { 230, 50, 44, 26 }, { 230, 86, 44, 26 },
                                                       { 230, 122, 44, 26 }, { 230, 158, 44, 26 } };
    for (int role = 0; role < 8; ++role)
        EXPECT_EQ (editor.swatch (role).getBounds(), swatches[(size_t) role]) << role;
    // The name field runs from x 100 to the right margin at 420.
    EXPECT_EQ (editor.nameField().getBounds(), juce::Rectangle<int> (100, 206, 320, 24));
    // The three buttons are 84 wide with 6-pixel gaps, the last ending at 420: 336 + 84 = 420, and
    // 246 + 84 + 6 = 336.
    EXPECT_EQ (editor.folderButton().getBounds(), juce::Rectangle<int> (156, 256, 84, 26));
    EXPECT_EQ (editor.cancelButton().getBounds(), juce::Rectangle<int> (246, 256, 84, 26));
    EXPECT_EQ (editor.saveButton().getBounds(), juce::Rectangle<int> (336, 256, 84, 26));
}

// ---------------------------------------------------------- how it starts ---

TEST_F (ThemeEditorTest, StartsFromTheColoursOnScreen)
{
    // Applied without saving, so the editor is shown to start from what is on screen rather than
    // from the stored choice.
    ui::applyColores (jade); // a preview nobody saved
    auto& editor = open();
    EXPECT_EQ (editor.colours(), jade);
    for (int role = 0; role < 8; ++role)
        EXPECT_EQ (editor.swatch (role).colour(), jade[(size_t) role]) << role;
    // The save button is toggled on and drawn with role 3 of the current colours as its accent.
    EXPECT_TRUE (editor.saveButton().getToggleState());
    EXPECT_EQ (ui::accentOf (editor.saveButton()), jade[3]);
    EXPECT_EQ (editor.saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (editor.cancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ (editor.folderButton().getButtonText(), "FOLDER");
}

struct StartNameCase
{
    const char* current;
    bool english;
    const char* field;
    const char* name;
};

class ThemeEditorStartName : public ThemeEditorTest, public ::testing::WithParamInterface<StartNameCase>
{
};

TEST_P (ThemeEditorStartName, FieldShowsTheCurrentThemeName)
{
    // With no custom theme the field shows the language's default name while `name()` stays empty.
    // Family keys show their translated name, and a file shows its file name without `.oxtema`,
    // keeping inner dots: "Dusk.v2.oxtema" becomes "Dusk.v2".
    ui::setLangEn (GetParam().english);
    ui::customFile() = GetParam().current;
    auto& editor = open();
    EXPECT_EQ (editor.nameField().getText(), juce::String::fromUTF8 (GetParam().field));
    EXPECT_EQ (editor.name(), juce::String::fromUTF8 (GetParam().name));
}

INSTANTIATE_TEST_SUITE_P (Table, ThemeEditorStartName,
                          ::testing::Values (StartNameCase { "", true, "My theme", "" },
                                             StartNameCase { "", false, "Mi tema", "" },
                                             StartNameCase { "familia:hielo", true, "Ice", "Ice" },
                                             StartNameCase { "familia:hielo", false, "Hielo", "Hielo" },
                                             StartNameCase { "familia:norvia", false, "Norvia Mastering",
                                                             "Norvia Mastering" },
                                             StartNameCase { "Dusk.v2.oxtema", true, "Dusk.v2", "Dusk.v2" }));

TEST_F (ThemeEditorTest, NameFieldTakesAtMostSixtyCharacters)
{
    auto& editor = open();
    editor.nameField().setText ({});
    // Seventy characters are inserted at the caret and the field keeps sixty. Its font is 13
    // pixels high and bold.
    editor.nameField().insertTextAtCaret (juce::String::repeatedString ("n", 70));
    EXPECT_EQ (editor.nameField().getText().length(), 60);
    EXPECT_EQ (editor.nameField().getFont().getHeight(), 13.0f);
    EXPECT_TRUE (editor.nameField().getFont().isBold());
}

// --------------------------------------------------------------- preview ---

struct RoleCase
{
    int role;
    juce::Colour* shown; // where the colour set keeps the role
};

class ThemeEditorPreview : public ThemeEditorTest, public ::testing::WithParamInterface<RoleCase>
{
};

// A colour moved in the picker recolours the plug-in at once, without
// raising the theme counter.
TEST_P (ThemeEditorPreview, PickerPreviewsOneRole)
{
    auto& editor = open();
    // Read before the pick, so the test proves a preview leaves `themeGen` alone.
    const int generation = ui::themeGen.load();
    const juce::Colour picked (0xff3366cc);
    // Nothing was stored in this test, so the picker starts from the factory colour of its role.
    auto picker = editor.createPicker (GetParam().role);
    EXPECT_EQ (picker->getCurrentColour(), fam::tema::factory()[(size_t) GetParam().role]);

    // What the selector does when the user moves it: a new colour, then a change message.
    picker->setCurrentColour (picked, juce::dontSendNotification);
    picker->sendSynchronousChangeMessage();

    // Only the picked role differs from the factory set.
    auto expected = fam::tema::factory();
    expected[(size_t) GetParam().role] = picked;
    // The global that this role writes, for example role 3 in `band[1]` and role 7 in `band[0]`.
    EXPECT_EQ (*GetParam().shown, picked);
    EXPECT_EQ (currentColours(), expected);
    EXPECT_EQ (editor.colours(), expected);
    EXPECT_EQ (editor.swatch (GetParam().role).colour(), picked);
    EXPECT_EQ (ui::accentOf (editor.saveButton()), expected[3]);
    EXPECT_EQ (ui::themeGen.load(), generation);
    // One pick means one callback.
    EXPECT_EQ (retranslations, 1);
}

// Maps each role index to the global it recolours; roles 3, 4 and 7 go to the bands 1, 2 and 0.
INSTANTIATE_TEST_SUITE_P (Roles, ThemeEditorPreview,
                          ::testing::Values (RoleCase { 0, &ui::bg }, RoleCase { 1, &ui::panel },
                                             RoleCase { 2, &ui::panel2 }, RoleCase { 3, &ui::band[1] },
                                             RoleCase { 4, &ui::band[2] }, RoleCase { 5, &ui::text },
                                             RoleCase { 6, &ui::textDim }, RoleCase { 7, &ui::band[0] }));

TEST_F (ThemeEditorTest, PreviewIsOpaqueAndIgnoresUnknownRoles)
{
    auto& editor = open();
    // The alpha is dropped: 0x80123456 is shown and kept as 0xff123456.
    editor.preview (2, juce::Colour (0x80123456));
    EXPECT_EQ (ui::panel2, juce::Colour (0xff123456));
    // Roles outside 0 to 7 are ignored without a callback, so the count stays at the 1 from the
    // first preview.
    for (const int role : { -1, 8 })
        editor.preview (role, juce::Colours::red);
    EXPECT_EQ (retranslations, 1);
    EXPECT_EQ (editor.colours()[2], juce::Colour (0xff123456));
}

// The name already typed takes a previewed text colour too.
TEST_F (ThemeEditorTest, NameFieldTextFollowsThePreview)
{
    auto& field = open().nameField();
    const juce::Colour green (0xff00ff00);
    // Before the preview no pixel of the field is pure green, so any green afterwards comes from
    // role 5, the text colour.
    EXPECT_EQ (pixelsOf (field.createComponentSnapshot (field.getLocalBounds()), green), 0);
    host.editor()->preview (5, green);
    // Only exactly green pixels count, hence a threshold rather than an exact number.
    EXPECT_GT (pixelsOf (field.createComponentSnapshot (field.getLocalBounds()), green), 20);
}

// A picker left open after its editor closed changes nothing.
TEST_F (ThemeEditorTest, PicksAfterTheEditorIsGoneAreIgnored)
{
    // The test keeps the picker while the host closes the editor that made it.
    auto picker = open().createPicker (1);
    host.close();
    // Callbacks from closing are counted first, so only the late pick could change the figure.
    const int seen = retranslations;
    picker->setCurrentColour (juce::Colours::red, juce::dontSendNotification);
    picker->sendSynchronousChangeMessage();
    EXPECT_EQ (currentColours(), fam::tema::factory());
    EXPECT_EQ (retranslations, seen);
}

// A swatch opens its picker on a release inside it only.
TEST_F (ThemeEditorTest, SwatchClicksOnlyOnReleaseInside)
{
    auto& swatch = open().swatch (4);
    int clicks = 0;
    swatch.onClick = [&clicks] { ++clicks; };
    // The event at x 50 lies outside the 44-pixel-wide swatch, so no click follows. The next one,
    // at the press point x 20, is inside and clicks once.
    swatch.mouseUp (uitest::mouseEvent (swatch, { 50.0f, 13.0f }, {}, { 20.0f, 13.0f }));
    EXPECT_EQ (clicks, 0);
    swatch.mouseUp (uitest::mouseEvent (swatch, { 20.0f, 13.0f }, {}, { 20.0f, 13.0f }));
    EXPECT_EQ (clicks, 1);
    // The swatch shows a pointing hand.
    EXPECT_EQ (swatch.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// ----------------------------------------------------------------- saving ---

TEST_F (ThemeEditorTest, SaveCleansTheNameAndStoresTheTheme)
{
    auto& editor = open();
    // Role 3 is changed so the saved colours differ from the factory set.
    editor.preview (3, juce::Colour (0xff00aa55));
    const auto saved = editor.colours();
    const int generation = ui::themeGen.load();
    // Cleaning trims the spaces, removes `/` and `:` and drops the trailing dot, so "
    // Mi/tema:nuevo.  " becomes "Mitemanuevo".
    editor.nameField().setText ("  Mi/tema:nuevo.  ");

    editor.save();

    // The file takes the cleaned name plus the extension, in the themes folder.
    const auto file = fam::tema::carpeta().getChildFile ("Mitemanuevo.oxtema");
    const auto tema = fam::tema::carga (file);
    ASSERT_TRUE (tema.has_value());
    EXPECT_EQ (tema->nombre, "Mitemanuevo");
    EXPECT_EQ (tema->colores, saved);
    // The folder holds only this one theme.
    EXPECT_EQ (fam::tema::lista().size(), 1);
    EXPECT_EQ (ui::customFile(), "Mitemanuevo.oxtema");
    EXPECT_EQ (storedChoice(), "Mitemanuevo.oxtema");
    EXPECT_EQ (currentColours(), saved);
    // Unlike a preview, a save raises `themeGen` by exactly one. It also closes the editor and its
    // window, and raises no warning.
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    EXPECT_EQ (host.editor(), nullptr);
    EXPECT_EQ (host.window(), nullptr);
    EXPECT_TRUE (warnings.empty());
}

TEST_F (ThemeEditorTest, SaveOverwritesAThemeOfTheSameNameWithoutAsking)
{
    const auto file = fam::tema::carpeta().getChildFile ("Dusk.oxtema");
    // An existing "Dusk" holds the jade colours while claro is on screen. Saving as "Dusk" must
    // replace the file's colours with claro, with no warning and no second file.
    ASSERT_TRUE (fam::tema::escribe ({ "Dusk", jade }, file));
    ui::applyColores (claro);
    auto& editor = open();
    editor.nameField().setText ("Dusk");

    editor.save();

    ASSERT_TRUE (fam::tema::carga (file).has_value());
    EXPECT_EQ (fam::tema::carga (file)->colores, claro);
    EXPECT_EQ (fam::tema::lista().size(), 1);
    EXPECT_TRUE (warnings.empty());
    EXPECT_EQ (host.editor(), nullptr);
}

struct EmptyNameCase
{
    const char* typed;
    bool english;
    const char* file;
};

class ThemeEditorEmptyName : public ThemeEditorTest, public ::testing::WithParamInterface<EmptyNameCase>
{
};

TEST_P (ThemeEditorEmptyName, SavesUnderTheDefaultNameOfTheLanguage)
{
    // Names that clean to nothing (empty, " . /: " or "...") fall back to the language's default
    // name. The stored theme name then matches the file name without its extension.
    ui::setLangEn (GetParam().english);
    auto& editor = open();
    editor.nameField().setText (GetParam().typed);
    editor.save();
    const auto file = fam::tema::carpeta().getChildFile (GetParam().file);
    ASSERT_TRUE (fam::tema::carga (file).has_value());
    EXPECT_EQ (fam::tema::carga (file)->nombre, file.getFileNameWithoutExtension());
    EXPECT_EQ (ui::customFile(), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P (Table, ThemeEditorEmptyName,
                          ::testing::Values (EmptyNameCase { "", true, "My theme.oxtema" },
                                             EmptyNameCase { "", false, "Mi tema.oxtema" },
                                             EmptyNameCase { " . /: ", true, "My theme.oxtema" },
                                             EmptyNameCase { "...", false, "Mi tema.oxtema" }));

struct FailedSaveCase
{
    bool english;
    const char* title;
    const char* message;
};

class ThemeEditorFailedSave : public ThemeEditorTest, public ::testing::WithParamInterface<FailedSaveCase>
{
};

// A plain file where the themes folder belongs: the save fails, the warning is
// requested once, and nothing is lost: the stored theme, the file in the way,
// the open editor and its previewed colours stay as they were.
TEST_P (ThemeEditorFailedSave, WarnsAndKeepsEverything)
{
    ui::setLangEn (GetParam().english);
    // A stored family theme gives the failed save something to keep.
    storeAndLoad ("familia:jade");
    // The folder's own path is made a plain file holding "keep". Its parent is created first so
    // the text can be written; the save then has no folder to write into.
    const auto blocker = fam::tema::carpeta();
    blocker.getParentDirectory().createDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("keep"));
    auto& editor = open();
    editor.preview (1, juce::Colour (0xff224466));
    const auto previewed = editor.colours();
    const int generation = ui::themeGen.load();
    editor.nameField().setText ("Dusk");

    editor.save();

    // Exactly one warning, requested near the editor itself.
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0].title, juce::String::fromUTF8 (GetParam().title));
    EXPECT_EQ (warnings[0].message, juce::String::fromUTF8 (GetParam().message));
    EXPECT_EQ (warnings[0].near, &editor);
    // The editor and window stay open with the preview on screen. The stored choice, `themeGen`
    // and the blocking file are all unchanged.
    EXPECT_EQ (host.editor(), &editor);
    EXPECT_NE (host.window(), nullptr);
    EXPECT_EQ (editor.colours(), previewed);
    EXPECT_EQ (currentColours(), previewed);
    EXPECT_EQ (ui::customFile(), "familia:jade");
    EXPECT_EQ (storedChoice(), "familia:jade");
    EXPECT_EQ (ui::themeGen.load(), generation);
    EXPECT_EQ (blocker.loadFileAsString(), "keep");
}

// The warning title and message in each language.
INSTANTIATE_TEST_SUITE_P (Languages, ThemeEditorFailedSave,
                          ::testing::Values (FailedSaveCase { true, "Theme", "The theme could not be saved." },
                                             FailedSaveCase { false, "Tema", "No se pudo guardar el tema." }));

// ------------------------------------------------------ cancel and close ---

// Cancel restores the stored theme in every open plug-in editor: the one
// that showed the preview and one that did not.
TEST_F (ThemeEditorTest, CancelRestoresTheStoredThemeInEveryOpenEditor)
{
    // Claro is stored, so cancel must bring it back.
    storeAndLoad ("familia:claro");
    TolvexAudioProcessor processor;
    // Two panels share one processor; only `previewing` is wired to this host.
    TolvexContent previewing (processor), other (processor);
    ThemeEditorHost panelHost (previewing, laf, [&previewing] { previewing.retranslate(); });
    // The new host shares the fixture's recording hooks.
    panelHost.desktop = host.desktop;
    panelHost.openThemeEditor();
    // The presets button's off-state text colour follows role 6, as the red check after the
    // preview shows.
    const auto textButtonColour = [] (TolvexContent& panel) {
        return panel.presetsButton().findColour (juce::TextButton::textColourOffId);
    };

    panelHost.editor()->preview (6, juce::Colour (0xffff0000));
    EXPECT_EQ (textButtonColour (previewing), juce::Colour (0xffff0000));
    const int generation = ui::themeGen.load();

    panelHost.editor()->cancel();
    // Both panels are refreshed before their colours are read.
    previewing.refresh();
    other.refresh();

    EXPECT_EQ (panelHost.editor(), nullptr);
    EXPECT_EQ (panelHost.window(), nullptr);
    EXPECT_EQ (currentColours(), claro);
    // Unlike a preview, cancel raises `themeGen` by one and keeps the stored choice.
    EXPECT_EQ (ui::themeGen.load(), generation + 1);
    EXPECT_EQ (ui::customFile(), "familia:claro");
    for (auto* panel : { &previewing, &other })
        EXPECT_EQ (textButtonColour (*panel), claro[6]);
}

TEST_F (ThemeEditorTest, CloseButtonBehavesLikeCancel)
{
    // Jade is stored and role 0 is previewed in red before closing.
    storeAndLoad ("familia:jade");
    open().preview (0, juce::Colours::red);
    // Reset so only the close itself is counted.
    retranslations = 0;
    host.window()->closeButtonPressed();
    EXPECT_EQ (currentColours(), jade);
    EXPECT_EQ (host.editor(), nullptr);
    EXPECT_EQ (host.window(), nullptr);
    EXPECT_EQ (retranslations, 1);
}

// "New theme" again while one is open: the old one goes without restoring and
// the new one starts from the preview.
TEST_F (ThemeEditorTest, OpeningAgainReplacesWithoutRestoring)
{
    // The first editor previews the panel colour. Opening again keeps that preview, leaves
    // `themeGen` alone and puts the second editor in the window.
    open().preview (1, juce::Colour (0xff445566));
    const int generation = ui::themeGen.load();
    auto& second = open();
    EXPECT_EQ (second.colours()[1], juce::Colour (0xff445566));
    EXPECT_EQ (ui::panel, juce::Colour (0xff445566));
    EXPECT_EQ (ui::themeGen.load(), generation);
    EXPECT_EQ (host.window()->getContentComponent(), &second);
}

TEST_F (ThemeEditorTest, FolderButtonOpensTheCreatedFolderAndStaysOpen)
{
    auto& editor = open();
    // `onClick` is called directly. The folder must exist afterwards and be passed to the hook
    // once, and the editor stays open.
    editor.folderButton().onClick();
    EXPECT_TRUE (fam::tema::carpeta().isDirectory());
    ASSERT_EQ (openedFolders.size(), 1u);
    EXPECT_EQ (openedFolders[0], fam::tema::carpeta());
    EXPECT_EQ (host.editor(), &editor);
}

// ----------------------------------------------------------------- window ---

TEST_F (ThemeEditorTest, WindowShowsTheEditorItDoesNotOwn)
{
    auto& editor = open();
    auto& window = *host.window();
    // With a plain component as the host's content the title is "Ostravox"; with the plug-in
    // editor's content it is "Tolvex", as the next test shows.
    EXPECT_EQ (window.getName(), "Ostravox");
    EXPECT_EQ (window.getContentComponent(), &editor);
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 440, 300));
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (window.isAlwaysOnTop());
    // The window has a close button but no minimise button.
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    // The editor draws with the fixture's look-and-feel.
    EXPECT_EQ (&editor.getLookAndFeel(), &laf);
}

TEST_F (ThemeEditorTest, WindowIsTitledAfterThePlugIn)
{
    TolvexAudioProcessor processor;
    TolvexAudioProcessorEditor pluginEditor (processor);
    // The host's content is the plug-in editor's panel, and the window title follows from that.
    ThemeEditorHost panelHost (pluginEditor.content(), laf, [] {});
    panelHost.openThemeEditor();
    EXPECT_EQ (panelHost.window()->getName(), "Tolvex");
}

// The window's background follows the panel colour of the preview.
TEST_F (ThemeEditorTest, WindowBackgroundFollowsThePanelColour)
{
    auto& editor = open();
    // At opening the background equals the panel colour. After a role 1 preview,
    // `followContentBackground` picks up the new panel colour.
    EXPECT_EQ (host.window()->getBackgroundColour(), ui::panel);
    editor.preview (1, juce::Colour (0xff204060));
    host.window()->followContentBackground();
    EXPECT_EQ (host.window()->getBackgroundColour(), juce::Colour (0xff204060));
}

struct PlacementCase
{
    const char* name;
    juce::Rectangle<int> plugin, area, expected;
};

// `placeThemeWindow` is a plain function, so these cases need no fixture.
class ThemeWindowPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (ThemeWindowPlacement, BesideThePlugInWindowWithinTheUserArea)
{
    const auto& c = GetParam();
    // The window size passed is the editor's 440 by 300.
    EXPECT_EQ (fam::placeThemeWindow (c.plugin, c.area, 440, 300), c.expected) << c.name;
}

const juce::Rectangle<int> kScreen { 0, 0, 1920, 1040 };

// With an 8-pixel gap, bottoms aligned: the plug-in's right edge 700 gives x 708 and its bottom
// 500 gives y 200. At right edge 1472 the window ends exactly at 1920. With no room on the right,
// the left gives 1300 − 8 − 440 = 852. With neither side fitting, the window sits 10 pixels inside
// the plug-in's bottom-right corner (1700 − 10 − 440 = 1250, 900 − 10 − 300 = 590), pulled into
// the area: y −110 becomes 0, and 1090 becomes 1040 − 300 = 740.
INSTANTIATE_TEST_SUITE_P (
    Table, ThemeWindowPlacement,
    ::testing::Values (
        PlacementCase { "right, bottoms aligned", { 100, 100, 600, 400 }, kScreen, { 708, 200, 440, 300 } },
        PlacementCase { "right, touching the edge", { 100, 100, 1372, 400 }, kScreen, { 1480, 200, 440, 300 } },
        PlacementCase { "left", { 1300, 100, 600, 400 }, kScreen, { 852, 200, 440, 300 } },
        PlacementCase { "over the corner", { 300, 100, 1400, 800 }, kScreen, { 1250, 590, 440, 300 } },
        PlacementCase { "right side above the area", { 100, 0, 500, 200 }, kScreen, { 150, 0, 440, 300 } },
        PlacementCase { "corner pulled down into the area", { 0, -50, 1920, 300 }, kScreen, { 1470, 0, 440, 300 } },
        PlacementCase { "corner pulled up into the area", { 1500, 900, 400, 500 }, kScreen,
                        { 1450, 740, 440, 300 } },
        PlacementCase { "cut to a small area", { 0, 0, 400, 250 }, { 0, 0, 400, 250 }, { 0, 0, 400, 250 } },
        PlacementCase { "second display", { 2000, 100, 600, 400 }, { 1920, 0, 1920, 1040 },
                        { 2608, 200, 440, 300 } }));

// -------------------------------------------------------------- snapshots ---

struct SnapshotCase
{
    const char* name;
    int family; // -1: the factory theme
    bool english;
};

class ThemeEditorSnapshot : public ThemeEditorTest, public ::testing::WithParamInterface<SnapshotCase>
{
};

// Panel and swatches in the theme's colours; the PNGs show the rest.
TEST_P (ThemeEditorSnapshot, DrawsInTheTheme)
{
    const auto& c = GetParam();
    ui::setLangEn (c.english);
    // The colours are applied and given to the look-and-feel before opening, so the editor draws
    // in them.
    const auto colores = c.family < 0 ? fam::tema::factory() : fam::tema::kTemasFamilia[(size_t) c.family].colores();
    ui::applyColores (colores);
    laf.applyColours();
    auto& editor = open();
    // Taken at scale 2, so editor points are doubled when reading pixels.
    const auto image = uitest::snapshot (editor, c.name, 2.0f);

    // Point (14, 150) of the editor, left of the swatch column, shows the panel colour (role 1).
    EXPECT_EQ (image.getPixelAt (28, 300), colores[1]);
    for (int role = 0; role < 8; ++role)
    {
        const auto centre = editor.swatch (role).getBounds().getCentre() * 2;
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), colores[(size_t) role]) << role;
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, ThemeEditorSnapshot,
                          ::testing::Values (SnapshotCase { "ThemeEditor_light_en", 5, true },
                                             SnapshotCase { "ThemeEditor_dark_es", -1, false },
                                             SnapshotCase { "ThemeEditor_jade_en", 0, true }));
} // namespace
