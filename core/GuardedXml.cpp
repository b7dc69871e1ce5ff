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
        && std::count (text.begin(), text.end(), '<') <= kMaxXmlElements;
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
