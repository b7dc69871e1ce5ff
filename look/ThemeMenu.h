#pragma once

#include "ThemeWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The theme menu: the factory theme, the family themes, the user's theme files
// (at most the first 100 in the themes folder's order), a new theme from the
// colours on screen and the themes folder. The current theme is ticked.
namespace themeMenu
{
inline constexpr int kFactory = 200;
inline constexpr int kFirstFamily = 250;
inline constexpr int kFirstFile = 300;
inline constexpr int kMaxFiles = 100;
inline constexpr int kNewTheme = 400;
inline constexpr int kOpenFolder = 401;

// The menu in the current language for the listed theme files (the files as
// they are when the menu opens).
juce::PopupMenu build (const juce::Array<juce::File>& listed);

// Carries out a choice of the menu built from `listed`; 0 (dismissed) and
// unknown ids do nothing. A theme choice (also one whose file no longer
// loads) ends with the host retranslating its plug-in editor.
void choose (int id, const juce::Array<juce::File>& listed, ThemeEditorHost& host);
} // namespace themeMenu

// Shows the theme menu under the anchor (the editor's title) and carries out
// the choice, unless the host's plug-in editor has gone by then.
void showThemeMenu (ThemeEditorHost& host, juce::Component& anchor);
