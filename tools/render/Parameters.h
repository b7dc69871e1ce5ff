#pragma once

#include "Failure.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace juce { class File; class XmlElement; }
class TolvexAudioProcessor;

namespace render
{
// Installs a preset file or saved state (XML, root "TOLVEX") exactly as a host
// restoring the plug-in would: migrated, every parameter it names takes its
// value, every other one its default.
std::optional<Failure> loadPreset (TolvexAudioProcessor& processor, const juce::File& file);

// The same for a document already read (root "TOLVEX").
void installPreset (TolvexAudioProcessor& processor, const juce::XmlElement& preset);

// Applies one "ID=VALUE" assignment, VALUE in the parameter's own units.
std::optional<Failure> assign (TolvexAudioProcessor& processor, const std::string& assignment);

// One line per parameter, in the host's order: ID, host name, range, default, unit.
void listParameters (TolvexAudioProcessor& processor, std::ostream& out);
} // namespace render
