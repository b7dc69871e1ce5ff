/*
 * Resolves the text given to --preset into an installed preset. It first tries a file of that name
 * under `folder`, then a factory preset found by factory::find, and otherwise builds a failure
 * naming nearby factory names. The nearby names come from scoring every English and Spanish
 * factory name with closeness, sorting by that score and keeping the first distinct few. File
 * presets go through loadPreset, while factory presets are parsed and handed to installPreset.
 * Either way the chosen source is reported on `out`.
 */
#include "PresetChoice.h"

#include "FactoryPresets.h"
#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <ostream>

namespace render
{
namespace
{
// Upper bound on the suggestions closeFactoryNames returns; the closest are kept because the cut
// happens after sorting.
constexpr size_t kMaxCloseNames = 5;

// Edits (insertions, deletions, substitutions of characters) from a to b.
int editDistance (const juce::String& a, const juce::String& b)
{
    // Levenshtein distance kept in a single row of m + 1 cells. For example, "cat" to "cut" is 1
    // and "abc" to "" is 3.
    const int n = a.length(), m = b.length();
    std::vector<int> row ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        row[(size_t) j] = j;
    for (int i = 1; i <= n; ++i)
    {
        // Holds the previous row's value at j - 1 before row[0] and then row[j] are overwritten,
        // which is what the substitution step needs.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int above = row[(size_t) j];
            const int substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, substitution });
            // The old row[j] becomes the diagonal for the next column.
            diagonal = above;
        }
    }
    return row[(size_t) m];
}

// How far a name is from what was typed, or -1 when it is not close: a name
// containing the text (or contained in it) counts as one edit, otherwise up to
// a third of the name's length may differ.
int closeness (const juce::String& typed, const juce::String& name)
{
    const auto a = typed.toLowerCase(), b = name.toLowerCase();
    // Without the emptiness check, empty text would be contained in every name and match them all
    // at distance 1.
    if (a.isNotEmpty() && (b.contains (a) || a.contains (b)))
        return 1;
    const int distance = editDistance (a, b);
    // The allowance grows with the name's length. An 8-character name allows max(2, 2) = 2 edits,
    // and a 12-character name allows 4.
    return distance <= std::max (2, b.length() / 3) ? distance : -1;
}

std::string quoted (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "'" : ", '") + name + "'";
    return text;
}

Failure noSuchPreset (const std::string& text)
{
    const auto close = closeFactoryNames (text);
    std::string message = "preset '" + text + "' does not exist: no such file and no factory preset of that name";
    // Gives either "... (close names: 'x', 'y'; --list-presets shows them all)" or "...
    // (--list-presets shows them all)" when nothing is close.
    message += close.empty() ? " (" : " (close names: " + quoted (close) + "; ";
    return { Exit::presetUnreadable, message + "--list-presets shows them all)" };
}
} // namespace

std::optional<Failure> choosePreset (TolvexAudioProcessor& processor, const std::string& text, const juce::File& folder,
                                     std::ostream& out)
{
    const auto file = folder.getChildFile (juce::String::fromUTF8 (text.c_str()));
    if (file.existsAsFile())
    {
        // An existing file that fails to load is reported as that failure; the factory bank is not
        // tried instead.
        if (auto failure = loadPreset (processor, file))
            return failure;
        out << "preset: file '" << file.getFullPathName() << "'\n";
        return std::nullopt;
    }
    const auto* preset = factory::find (juce::String::fromUTF8 (text.c_str()));
    if (preset == nullptr)
        return noSuchPreset (text);
    // A factory preset is parsed into the same XML document form and installed just as a loaded
    // file would be.
    installPreset (processor, *factory::parse (*preset));
    out << "preset: factory '" << preset->nameEn << "' (" << preset->category->en << ")\n";
    return std::nullopt;
}

std::vector<std::string> closeFactoryNames (const std::string& text)
{
    const auto typed = juce::String::fromUTF8 (text.c_str());
    std::vector<std::pair<int, std::string>> found;
    for (const auto& preset : factory::bank())
        for (const auto& name : { preset.nameEn, preset.nameEs })
            if (const int distance = closeness (typed, name); distance >= 0)
                found.emplace_back (distance, name.toStdString());
    // The stable sort keeps bank order among equal distances, so each preset's English name stays
    // ahead of its Spanish one at the same score.
    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> names;
    // The English and Spanish names of a preset may be the same string, so duplicates are skipped
    // before the cap is applied.
    for (const auto& entry : found)
        if (names.size() < kMaxCloseNames && std::find (names.begin(), names.end(), entry.second) == names.end())
            names.push_back (entry.second);
    return names;
}

void listPresets (std::ostream& out)
{
    for (const auto& preset : factory::bank())
        out << preset.category->en << '\t' << preset.nameEn << '\n';
}
} // namespace render
