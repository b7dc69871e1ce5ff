#pragma once

#include "Failure.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace juce { class File; }
class TolvexAudioProcessor;

namespace render
{
// Installs what --preset names: the file of that path when there is one (a
// path relative to `folder`), else the factory preset of that English or
// Spanish name (ignoring case). Tells `out` which of the two it took; when it
// is neither, the failure lists the factory names close to it.
std::optional<Failure> choosePreset (TolvexAudioProcessor& processor, const std::string& text, const juce::File& folder,
                                     std::ostream& out);

// The factory names (English or Spanish) close to `text`, closest first: those
// that contain it or that it contains, and those a few typing slips away.
std::vector<std::string> closeFactoryNames (const std::string& text);

// One line per factory preset, in the bank's order: its English category, a
// tab, its English name.
void listPresets (std::ostream& out);
} // namespace render
