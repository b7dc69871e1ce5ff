#pragma once

#include "Theme.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>

// What the theme windows ask of the desktop. The real ones open a file
// manager and show a warning box; tests put recorders in their place.
struct ThemeDesktop
{
    // Shows a folder in the desktop's file manager.
    std::function<void (const juce::File& folder)> openFolder;
    // Shows a warning box with one OK button, near a component, without
    // waiting for it.
    std::function<void (const juce::String& title, const juce::String& message, juce::Component* near)> warn;

    // juce::File::startAsProcess and juce::AlertWindow::showMessageBoxAsync.
    static ThemeDesktop system();
};

// Creates the themes folder when it is missing, then opens it.
void openThemesFolder (const ThemeDesktop& desktop);

// The custom theme editor: eight colour swatches in role order, each opening
// a colour picker whose every move previews the colour over the whole plug-in
// (the process-wide colour set, without raising ui::themeGen), a name field
// and SAVE, CANCEL and FOLDER. It starts from the colours on screen.
class ThemeEditor : public juce::Component
{
public:
    static constexpr int kWidth = 440, kHeight = 300;

    // One role's colour: a rounded patch that calls onClick on a mouse-up
    // inside it.
    class Swatch : public juce::Component
    {
    public:
        Swatch();

        void setColour (juce::Colour newColour);
        juce::Colour colour() const { return current; }

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseUp (const juce::MouseEvent&) override;

        std::function<void()> onClick;

    private:
        juce::Colour current;
    };

    ThemeEditor();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    // Opens the colour picker of one role in a call-out box beside its swatch.
    void pick (int role);

    // The picker pick() shows: a colour selector that previews each change of
    // the role's colour. It holds the editor weakly: after the editor is gone
    // it does nothing.
    std::unique_ptr<juce::ColourSelector> createPicker (int role);

    // Takes one role's colour (made opaque) into the editor and the colour
    // set; roles outside 0..7 are ignored.
    void preview (int role, juce::Colour colour);

    // SAVE: writes the named theme file, replacing one of the same name, and
    // makes it the stored theme, then closes. A failure warns and stays open.
    void save();
    // CANCEL: restores the stored theme, then closes.
    void cancel();

    // The name a theme is saved under for a typed one: cleaned for use as a
    // file name, "My theme" / "Mi tema" when nothing is left.
    static juce::String savedName (const juce::String& typed);
    // The name the editor starts with for the current theme: the family name
    // in the current language, the file name without extension, or nothing
    // for the factory theme.
    static juce::String startName();

    const juce::String& name() const { return themeName; }
    const fam::tema::Colores& colours() const { return colores; }
    Swatch& swatch (int role) { return swatches[(size_t) role]; }
    juce::TextEditor& nameField() { return nameEditor; }
    juce::TextButton& saveButton() { return saveBtn; }
    juce::TextButton& cancelButton() { return cancelBtn; }
    juce::TextButton& folderButton() { return folderBtn; }

    std::function<void()> onChange; // after every colour change
    std::function<void()> onClose;  // when saved or cancelled
    ThemeDesktop desktop = ThemeDesktop::system();

private:
    void configureSwatches();
    void configureNameField();
    void configureButtons();
    void showAccent();
    // Typed text keeps the colour it was typed in: after a colour change it
    // takes the field's text colour again.
    void recolourNameField();
    void paintLabels (juce::Graphics&);

    juce::String themeName;
    fam::tema::Colores colores;
    std::array<Swatch, fam::tema::kNumRoles> swatches;
    juce::TextEditor nameEditor;
    juce::TextButton saveBtn, cancelBtn, folderBtn;
};
