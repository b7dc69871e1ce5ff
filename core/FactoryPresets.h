#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The factory presets: starting points compiled into the module, so every
// format and the renderer have them without files to install. Each one is a
// preset file of resources/presets (the same XML as a user's preset: the
// state tree with the parameters it sets) whose root also carries its Spanish
// name ("presetNameEs") and its category ("category", a key of kCategories).
// Loading reads them through the guarded XML reader like any other file.
namespace factory
{
struct Category
{
    const char* key; // the presets' "category" attribute
    const char* es;
    const char* en;
};

// In menu order.
inline constexpr Category kCategories[] {
    { "mix-bus", "Bus de mezcla", "Mix bus" },
    { "drums", "Batería", "Drums" },
    { "bass", "Bajo", "Bass" },
    { "guitars-keys", "Guitarras y teclados", "Guitars and keys" },
    { "vocals", "Voces", "Vocals" },
    { "mastering", "Masterización", "Mastering" },
    { "creative", "Creativos", "Creative" },
};

struct Preset
{
    const Category* category = nullptr;
    juce::String nameEn, nameEs;
    const char* data = nullptr; // the preset file as compiled in
    int size = 0;

    juce::String name (bool english) const { return english ? nameEn : nameEs; }
};

// The bank in category order, then by English name. Read on first use; a file
// that does not read as a Tolvex preset with both names and a known category
// is left out (a test holds every file in).
const std::vector<Preset>& bank();

// The preset whose English or Spanish name is `name`, ignoring case; null when none is.
const Preset* find (const juce::String& name);

// The preset's document through the guarded XML reader.
std::unique_ptr<juce::XmlElement> parse (const Preset& preset);
} // namespace factory
