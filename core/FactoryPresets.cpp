/*
 * Reads the presets compiled in as binary resources, keeps those whose root is TOLVEX with a known
 * category and both names, and sorts them by kCategories order, then by English name. bank()
 * builds this list once, on first call, and find() and callers' parse() calls work on its entries.
 */
#include "FactoryPresets.h"

#include "GuardedXml.h"

#include <BinaryData.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace factory
{
namespace
{
const Category* categoryWithKey (const juce::String& key)
{
    for (const auto& category : kCategories)
        if (key == category.key)
            return &category;
    return nullptr;
}

// The index in kCategories, by pointer difference, so category must point into that array and not
// be null.
int orderOf (const Category* category) { return (int) (category - std::begin (kCategories)); }

bool isPresetFile (const char* resourceName)
{
    return juce::String (BinaryData::getNamedResourceOriginalFilename (resourceName)).endsWith (".txpreset");
}

// The preset compiled in as the named resource, or an empty one (no data)
// when it does not read as a complete factory preset.
Preset read (const char* resourceName)
{
    Preset preset;
    // Fills preset.size as well, which parse() below needs with data.
    preset.data = BinaryData::getNamedResource (resourceName, preset.size);
    const auto xml = parse (preset);
    if (xml == nullptr || ! xml->hasTagName ("TOLVEX"))
        return {};
    preset.category = categoryWithKey (xml->getStringAttribute ("category"));
    preset.nameEn = xml->getStringAttribute ("presetName");
    preset.nameEs = xml->getStringAttribute ("presetNameEs");
    if (preset.category == nullptr || preset.nameEn.isEmpty() || preset.nameEs.isEmpty())
        return {};
    return preset;
}

std::vector<Preset> readBank()
{
    std::vector<Preset> presets;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (isPresetFile (BinaryData::namedResourceList[i]))
            if (auto preset = read (BinaryData::namedResourceList[i]); preset.data != nullptr)
                presets.push_back (std::move (preset));
    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) {
        if (a.category != b.category)
            return orderOf (a.category) < orderOf (b.category);
        // Natural order puts "Preset 2" before "Preset 10".
        return a.nameEn.compareNatural (b.nameEn) < 0;
    });
    return presets;
}
} // namespace

const std::vector<Preset>& bank()
{
    // A function-local static, built once and kept until exit, so pointers that find() returns
    // stay valid.
    static const std::vector<Preset> presets = readBank();
    return presets;
}

const Preset* find (const juce::String& name)
{
    for (const auto& preset : bank())
        if (name.equalsIgnoreCase (preset.nameEn) || name.equalsIgnoreCase (preset.nameEs))
            return &preset;
    return nullptr;
}

std::unique_ptr<juce::XmlElement> parse (const Preset& preset)
{
    if (preset.data == nullptr)
        return nullptr;
    return fam::parseGuardedXml (std::string_view (preset.data, (size_t) preset.size));
}
} // namespace factory
