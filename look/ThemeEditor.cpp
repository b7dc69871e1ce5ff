/*
 * Content of the custom theme window: eight swatches that each open a live colour picker, a name
 * field and three buttons. The editor copies the process-wide colours when it is built. Every
 * picker change passes through preview, which writes the edited set straight into the ui colours
 * and calls onChange without raising themeGen. Save writes the file and then makes it the stored
 * choice through setCustomTheme. Cancel reloads the stored choice, which undoes all previews. Both
 * end with onClose, which the host uses to close the window.
 */
#include "ThemeEditor.h"

#include "LookAndFeel.h"
#include "Texts.h"

namespace
{
using fam::tema::kNumRoles;

// Must equal the prefix Theme.cpp stores for family choices, or startName finds no family name.
constexpr const char* kFamilyPrefix = "familia:";
constexpr int kPickerWidth = 260, kPickerHeight = 300;

// Swatches: two columns of four, each with its role label to the right.
constexpr int kSwatchX = 20, kSwatchY = 50, kColumnStep = 210, kRowStep = 36;
// Each label starts 10 px to the right of its 44-px swatch.
constexpr int kSwatchW = 44, kSwatchH = 26, kLabelGap = 10, kLabelW = 140;

// The buttons are laid out from the right margin toward the left.
constexpr int kButtonW = 84, kButtonH = 26, kButtonGap = 6, kButtonsFromBottom = 44, kRightMargin = 20;
const juce::Rectangle<int> kTitleArea { 20, 14, 300, 20 };
// The name row sits below the last swatch row: row 3 spans y 158 to 184, and the name row starts
// at 206.
const juce::Rectangle<int> kNameLabelArea { 20, 206, 80, 24 };
const juce::Rectangle<int> kNameFieldArea { 100, 206, 320, 24 };
const juce::Rectangle<int> kFolderNoteArea { 100, 232, 320, 16 };


juce::Rectangle<int> swatchArea (int role)
{
    // Roles 0 to 3 fill the left column and 4 to 7 the right one. Example: role 5 gives x = 20 +
    // 210 = 230 and y = 50 + 36 = 86.
    return { kSwatchX + kColumnStep * (role / 4), kSwatchY + kRowStep * (role % 4), kSwatchW, kSwatchH };
}

juce::Rectangle<int> labelArea (int role)
{
    const auto swatch = swatchArea (role);
    return { swatch.getRight() + kLabelGap, swatch.getY(), kLabelW, kSwatchH };
}

// The colour set as it is now, in role order.
fam::tema::Colores currentColores()
{
    // Uses the same role-to-member mapping as ui::applyColores, so applying this set back changes
    // nothing.
    return { ui::bg, ui::panel, ui::panel2, ui::band[1], ui::band[2], ui::text, ui::textDim, ui::band[0] };
}

// A colour selector that reports each of its own changes as an opaque colour.
class LivePicker : public juce::ColourSelector,
                   private juce::ChangeListener
{
public:
    // No alpha slider is requested, and changeListenerCallback forces alpha 255 in any case.
    LivePicker()
        : juce::ColourSelector (showColourAtTop | editableColour | showSliders | showColourspace)
    {
        // The selector listens to its own broadcasts; the destructor removes the listener before
        // the object goes.
        addChangeListener (this);
    }

    ~LivePicker() override { removeChangeListener (this); }

    std::function<void (juce::Colour)> onPick;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (onPick != nullptr)
            onPick (getCurrentColour().withAlpha ((juce::uint8) 255));
    }
};
} // namespace

// ------------------------------------------------------------- desktop ---

ThemeDesktop ThemeDesktop::system()
{
    // Warnings use the default button text ({}) and do not block.
    return { [] (const juce::File& folder) { folder.startAsProcess(); },
             [] (const juce::String& title, const juce::String& message, juce::Component* near) {
                 juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {},
                                                         near);
             } };
}

void openThemesFolder (const ThemeDesktop& desktop)
{
    const auto folder = fam::tema::carpeta();
    // Created first so the file manager is handed a folder that exists; the result is not checked.
    folder.createDirectory();
    desktop.openFolder (folder);
}

// -------------------------------------------------------------- swatch ---

ThemeEditor::Swatch::Swatch() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void ThemeEditor::Swatch::setColour (juce::Colour newColour)
{
    current = newColour;
    repaint();
}

void ThemeEditor::Swatch::paint (juce::Graphics& g)
{
    // Inset by one pixel so the 1-px outline stays inside the bounds.
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (current);
    g.fillRoundedRectangle (area, 3.0f);
    // The outline brightens while hovered; mouseEnter and mouseExit repaint to switch it.
    g.setColour (ui::text.withAlpha (isMouseOver() ? 0.9f : 0.35f));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}

void ThemeEditor::Swatch::mouseUp (const juce::MouseEvent& e)
{
    // Fires only when the button is released inside the swatch, so dragging off before release
    // cancels the click.
    if (getLocalBounds().contains (e.getPosition()) && onClick != nullptr)
        onClick();
}

// -------------------------------------------------------------- editor ---

ThemeEditor::ThemeEditor()
    : themeName (startName()), colores (currentColores())
{
    // Runs after the initializer list, because configureSwatches reads colores, which is already
    // filled.
    configureSwatches();
    configureNameField();
    configureButtons();
    // setSize comes last, so resized can place children that already exist.
    setSize (kWidth, kHeight);
}

juce::String ThemeEditor::startName()
{
    const auto& choice = ui::customFile();
    for (const auto& row : fam::tema::kTemasFamilia)
        if (choice == juce::String (kFamilyPrefix) + row.key)
            return juce::String::fromUTF8 (ui::langEn() ? row.en : row.es);
    // Example: "Noche.oxtema" gives "Noche", and "" (factory) gives "". A name with no dot comes
    // back whole.
    return choice.upToLastOccurrenceOf (".", false, false);
}

juce::String ThemeEditor::savedName (const juce::String& typed)
{
    const auto cleaned = fam::tema::limpiaNombre (typed);
    // Example: "  ..." cleans to "", so the theme is saved as "My theme" or "Mi tema".
    return cleaned.isNotEmpty() ? cleaned : ui::tr ("Mi tema", "My theme");
}

void ThemeEditor::configureSwatches()
{
    for (int role = 0; role < kNumRoles; ++role)
    {
        auto& swatch = swatches[(size_t) role];
        swatch.setColour (colores[(size_t) role]);
        swatch.onClick = [this, role] { pick (role); };
        addAndMakeVisible (swatch);
    }
}

void ThemeEditor::configureNameField()
{
    nameEditor.setFont (ui::bold (13.0f));
    nameEditor.setJustification (juce::Justification::centredLeft);
    // Typing stops at 60 characters, the same limit limpiaNombre applies.
    nameEditor.setInputRestrictions (fam::tema::kMaxNameLength);
    // For the factory theme, startName is empty, so the field shows the default name.
    nameEditor.setText (themeName.isNotEmpty() ? themeName : ui::tr ("Mi tema", "My theme"), false);
    addAndMakeVisible (nameEditor);
}

void ThemeEditor::configureButtons()
{
    saveBtn.setButtonText (ui::tr ("GUARDAR", "SAVE"));
    cancelBtn.setButtonText (ui::tr ("CANCELAR", "CANCEL"));
    folderBtn.setButtonText (ui::tr ("CARPETA", "FOLDER"));
    saveBtn.setToggleState (true, juce::dontSendNotification);
    showAccent();

    saveBtn.onClick = [this] { save(); };
    cancelBtn.onClick = [this] { cancel(); };
    folderBtn.onClick = [this] { openThemesFolder (desktop); };
    for (auto* button : { &folderBtn, &cancelBtn, &saveBtn })
        addAndMakeVisible (button);
}

void ThemeEditor::showAccent()
{
    // The accent is kept as a string property of the button and refreshed on every preview, so the
    // button follows the edited accent.
    saveBtn.getProperties().set ("accent", colores[3].toString());
    saveBtn.repaint();
}

void ThemeEditor::recolourNameField()
{
    nameEditor.applyColourToAllText (nameEditor.findColour (juce::TextEditor::textColourId), false);
}

void ThemeEditor::resized()
{
    for (int role = 0; role < kNumRoles; ++role)
        swatches[(size_t) role].setBounds (swatchArea (role));
    nameEditor.setBounds (kNameFieldArea);

    // At width 440, Save sits at x 336, Cancel at 246 and Folder at 156.
    const int top = getHeight() - kButtonsFromBottom;
    int x = getWidth() - kRightMargin - kButtonW;
    for (auto* button : { &saveBtn, &cancelBtn, &folderBtn })
    {
        button->setBounds (x, top, kButtonW, kButtonH);
        x -= kButtonW + kButtonGap;
    }
}

void ThemeEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Painting reads the live ui colours, so after a preview the editor shows the edited colours
    // too.
    g.setColour (ui::panel);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (ui::panel2);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (ui::text);
    g.setFont (ui::bold (15.0f));
    g.drawText (ui::tr ("TEMA PROPIO", "CUSTOM THEME"), kTitleArea, juce::Justification::centredLeft, false);

    paintLabels (g);

    g.setFont (ui::bold (10.0f));
    g.drawText (ui::tr ("Se guarda en Documentos/Ostravox/Temas", "Saved in Documents/Ostravox/Temas"),
                kFolderNoteArea, juce::Justification::centredLeft, false);
}

void ThemeEditor::paintLabels (juce::Graphics& g)
{
    g.setColour (ui::textDim);
    g.setFont (ui::bold (11.0f));
    // Labels are decoded from UTF-8 to match the label tables.
    const auto& labels = ui::langEn() ? fam::tema::kRoleEn : fam::tema::kRoleEs;
    for (int role = 0; role < kNumRoles; ++role)
        g.drawText (juce::String::fromUTF8 (labels[(size_t) role]), labelArea (role),
                    juce::Justification::centredLeft, true);
    g.drawText (ui::tr ("NOMBRE", "NAME"), kNameLabelArea, juce::Justification::centredLeft, false);
}

// Either event can change the text colour, so the typed text is recoloured each time.
void ThemeEditor::lookAndFeelChanged() { recolourNameField(); }

void ThemeEditor::parentHierarchyChanged() { recolourNameField(); }

// --------------------------------------------------------------- picking ---

void ThemeEditor::pick (int role)
{
    // Checked before swatches is indexed.
    if (! juce::isPositiveAndBelow (role, kNumRoles))
        return;
    // The call-out box takes ownership of the picker and opens asynchronously beside the swatch's
    // screen bounds.
    juce::CallOutBox::launchAsynchronously (createPicker (role), swatches[(size_t) role].getScreenBounds(), nullptr);
}

std::unique_ptr<juce::ColourSelector> ThemeEditor::createPicker (int role)
{
    auto picker = std::make_unique<LivePicker>();
    if (juce::isPositiveAndBelow (role, kNumRoles))
        picker->setCurrentColour (colores[(size_t) role], juce::dontSendNotification);
    picker->setSize (kPickerWidth, kPickerHeight);
    // The SafePointer turns into null when the editor is deleted, so a picker still open then
    // calls nothing.
    picker->onPick = [editor = juce::Component::SafePointer<ThemeEditor> (this), role] (juce::Colour colour) {
        if (editor != nullptr)
            editor->preview (role, colour);
    };
    return picker;
}

void ThemeEditor::preview (int role, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (role, kNumRoles))
        return;
    // Alpha is forced here as well for callers that call preview directly.
    colores[(size_t) role] = colour.withAlpha ((juce::uint8) 255);
    swatches[(size_t) role].setColour (colores[(size_t) role]);
    // The whole plug-in's colour set changes without themeGen; onChange is the only notice the
    // host gets.
    ui::applyColores (colores);
    showAccent();
    if (onChange != nullptr)
        onChange();
    recolourNameField();
    repaint();
}

// ------------------------------------------------------ saving, closing ---

void ThemeEditor::save()
{
    // The cleaned name is kept even if the save fails.
    themeName = savedName (nameEditor.getText());
    // The same name gives the same file, so an earlier theme of that name is overwritten.
    const auto file = fam::tema::carpeta().getChildFile (themeName + fam::tema::kExtension);
    // setCustomTheme runs only after a write succeeds and reads the file back, so a written file
    // that does not load also counts as a failure.
    if (fam::tema::escribe ({ themeName, colores }, file) && ui::setCustomTheme (file))
    {
        if (onClose != nullptr)
            onClose();
        return;
    }
    // The editor stays open and the previewed colours stay applied.
    desktop.warn (ui::tr ("Tema", "Theme"), ui::tr ("No se pudo guardar el tema.", "The theme could not be saved."),
                  this);
}

void ThemeEditor::cancel()
{
    // Discards previews by reapplying the stored choice; this also raises themeGen.
    ui::loadSavedTheme();
    if (onClose != nullptr)
        onClose();
}
