#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TolvexAudioProcessor;
namespace factory { struct Preset; }

// Presets: files that hold every parameter value except bypass, quality and
// delta, kept in one folder of the user's documents. A preset file is the
// processor's state tree written as XML, so loading goes through the same
// migration as a restored state. The name of the last preset loaded or saved
// lives in the state tree ("presetName") and labels the PRESETS button.
//
// Everything here runs on the message thread. File failures are silent: a
// preset that cannot be read loads nothing, a write that fails keeps the name.
namespace presets
{
// The IDs of the presets menu. Preset i of the listed files is kFirstPreset + i,
// preset i of the factory bank kFirstFactoryPreset + i.
inline constexpr int kInit = 1;
inline constexpr int kNoneYet = 2;
inline constexpr int kSave = 3;
inline constexpr int kOpenFolder = 4;
inline constexpr int kFirstFactoryPreset = 100;
inline constexpr int kFirstPreset = 1000;

// Documents/Ostravox/Tolvex/Presets. Created only by saving and by opening it,
// never by reading.
juce::File folder();

// The folder's own "*.txpreset" files (none from subfolders; the extension in
// any case, as the framework matches it), ordered by full path with a plain
// case-sensitive comparison: "Bright" before "airy". Empty when the folder
// does not exist.
juce::Array<juce::File> list();

// The name a preset file shows: its file name without the extension.
juce::String nameOf (const juce::File& file);

// The name of the last preset loaded or saved; empty after Init or when none was.
juce::String currentName (const TolvexAudioProcessor& processor);

// The presets menu in the current language: Init, the factory presets in one
// sub-menu per category, the given presets (or a disabled "(none yet)"),
// Save, Open the folder.
juce::PopupMenu buildMenu (const juce::Array<juce::File>& listed);

// Carries out a choice of the menu built from `listed` (the files as they
// were when the menu opened); 0 and unknown IDs do nothing. Save opens the
// asynchronous save dialog, owned by `chooser` (the caller's, so that it
// outlives the dialog; a new save replaces the previous chooser) and shown
// over `parent` when the desktop offers no dialog of its own. `afterSave`
// runs when the dialog has ended, after the file was written, or not.
void handleChoice (TolvexAudioProcessor& processor, int id, const juce::Array<juce::File>& listed,
                   std::unique_ptr<juce::FileChooser>& chooser, juce::Component* parent,
                   std::function<void()> afterSave);

// Sets every preset parameter to its default as one undo step and clears the name.
void init (TolvexAudioProcessor& processor);

// Reads a preset and applies it as one undo step: each preset parameter takes
// the file's value, or its default when the file has none. Sets the name.
// False, with nothing changed, when the file cannot be read safely, is not
// XML or is not a Tolvex state.
bool load (TolvexAudioProcessor& processor, const juce::File& file);

// Applies a factory preset the same way; the name it takes is the one of the
// current language. Factory presets are read-only: saving one writes a user
// preset, proposed under its name.
bool load (TolvexAudioProcessor& processor, const factory::Preset& preset);

// Writes the current state to the file (its folders created as needed) and,
// when that worked, takes the file's name as the preset name.
bool save (TolvexAudioProcessor& processor, const juce::File& file);

// The file a name typed into the save dialog stands for: kept when it has the
// extension ".txpreset" (in any case, as the listing matches it), else with
// ".txpreset" appended.
juce::File withPresetExtension (const juce::File& chosen);

// What the save dialog proposes: the current name, or "Preset", in the folder.
juce::File proposedFile (const TolvexAudioProcessor& processor);

// What the save dialog does with its result: nothing when it was cancelled
// (no file), else saves to the chosen file with the extension rule applied.
bool saveChosen (TolvexAudioProcessor& processor, const juce::File& chosen);
} // namespace presets
