#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

// The one way the plug-in turns outside text into XML: saved states, presets,
// theme files and the settings file all come through here.
//
// The framework's XML reader recurses once per nesting level, expands the
// entities of a document type definition without a depth limit, loops forever
// on a processing instruction followed by text inside an element, and can step
// over the end of a text that is not valid UTF-8, so a damaged or crafted file
// could exhaust the stack, hang the host or read out of bounds. Everything the
// plug-in writes is valid UTF-8, small, shallow, and has no document type and
// no processing instruction besides the leading XML declaration: any other
// text is refused unparsed.
namespace fam
{
// Upper bound on elements (and so on nesting depth) of an accepted document.
inline constexpr std::ptrdiff_t kMaxXmlElements = 1000;

// Upper bound on the size of a state or preset file: a state is a few kB.
inline constexpr juce::int64 kMaxStateFileBytes = 1 << 20;

// True when the text may be handed to the framework's parser: valid UTF-8
// without zero bytes, no document type, no processing instruction but a
// leading declaration, at most kMaxXmlElements elements, every '&' starting a
// well-formed character or entity reference. A leading UTF-8
// byte-order mark is allowed.
bool isSafeXmlText (std::string_view text);

// The document's root element, or null when the text is refused or is not XML.
std::unique_ptr<juce::XmlElement> parseGuardedXml (std::string_view text);

// Reads a whole file of at most maxBytes bytes and parses it as above; null
// when the file is missing, a folder, larger than maxBytes, unreadable,
// refused or not XML.
std::unique_ptr<juce::XmlElement> loadGuardedXml (const juce::File& file, juce::int64 maxBytes);
} // namespace fam
