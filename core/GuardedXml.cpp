#include "GuardedXml.h"

#include <algorithm>

namespace fam
{
namespace
{
std::string_view withoutByteOrderMark (std::string_view text)
{
    constexpr std::string_view bom { "\xEF\xBB\xBF" };
    return text.substr (0, bom.size()) == bom ? text.substr (bom.size()) : text;
}
bool isAsciiLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the reference "&...;" at the start of text, or 0 when it is not a
// well-formed character reference (&#65; &#x41;) or entity name (&amp;).
size_t referenceLength (std::string_view text)
{
    size_t i = 1;
    if (i < text.size() && text[i] == '#')
    {
        const bool hex = ++i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const size_t first = i;
        while (i < text.size() && (hex ? isHexDigit (text[i]) : isDigit (text[i])))
            ++i;
        if (i == first)
            return 0;
    }
    else
    {
        if (i >= text.size() || ! (isAsciiLetter (text[i]) || text[i] == '_' || text[i] == ':'))
            return 0;
        while (i < text.size() && (isAsciiLetter (text[i]) || isDigit (text[i]) || text[i] == '_' || text[i] == ':'
                                   || text[i] == '.' || text[i] == '-'))
            ++i;
    }
    return i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// The framework's reader takes an unknown entity's whole text up to the next
// ';' as its name and, when that starts with '<', parses it as elements from
// a temporary copy and then reads past its end. Every '&' must start a
// well-formed reference.
bool referencesAreWellFormed (std::string_view text)
{
    for (size_t at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        if (referenceLength (text.substr (at)) == 0)
            return false;
    return true;
}
} // namespace

bool isSafeXmlText (std::string_view text)
{
    text = withoutByteOrderMark (text);
    // Every element, at any depth, starts with '<', so the count of '<' bounds
    // the nesting depth as well as the element count. A zero byte would end
    // the UTF-8 check early and leave the parser to read past it.
    return text.find ('\0') == std::string_view::npos
        && juce::CharPointer_UTF8::isValidString (text.data(), (int) std::min (text.size(), (size_t) INT32_MAX))
        && text.size() < (size_t) INT32_MAX
        && text.find ("<!DOCTYPE") == std::string_view::npos
        && text.find ("<?", 1) == std::string_view::npos
        && std::count (text.begin(), text.end(), '<') <= kMaxXmlElements
        && referencesAreWellFormed (text);
}

std::unique_ptr<juce::XmlElement> parseGuardedXml (std::string_view text)
{
    if (! isSafeXmlText (text))
        return nullptr;
    text = withoutByteOrderMark (text);
    return juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

std::unique_ptr<juce::XmlElement> loadGuardedXml (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    // The size is checked again on what was read: the file may have grown.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;
    juce::MemoryBlock data;
    if (in.readIntoMemoryBlock (data, maxBytes + 1) > (size_t) maxBytes)
        return nullptr;
    return parseGuardedXml ({ static_cast<const char*> (data.getData()), data.getSize() });
}
} // namespace fam
