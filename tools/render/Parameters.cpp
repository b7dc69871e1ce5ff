/*
 * Bridges command-line text to the processor's parameters. It loads a preset file through the
 * processor's own state restore, applies ID=VALUE assignments after checking them against each
 * parameter's kind and range, and prints the parameter table. Values are given and shown in raw
 * units and are turned into the 0..1 form only when a value is set. Unit labels come from the
 * fixed ID lists in unitOf, so a float parameter missing from those lists prints with no unit.
 */
#include "Parameters.h"

#include "GuardedXml.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace render
{
namespace
{
bool isOneOf (const juce::String& id, std::initializer_list<juce::String> ids)
{
    for (const auto& candidate : ids)
        if (id == candidate)
            return true;
    return false;
}

bool isBandParameter (const juce::String& id, const char* suffix)
{
    // Bands are numbered 0 to 2; pid::band builds each band's ID from its number and the suffix.
    for (int b = 0; b < 3; ++b)
        if (id == pid::band (b, suffix))
            return true;
    return false;
}

// The unit of a float parameter's raw value.
std::string unitOf (const juce::String& id)
{
    if (isOneOf (id, { pid::xlow, pid::xhigh, pid::midFrom, pid::midTo, pid::hiTo }))
        return "Hz";
    if (isBandParameter (id, "calor") || isBandParameter (id, "nivel")
        || isOneOf (id, { pid::techo, pid::levantar, pid::entrada, pid::salida }))
        return "dB";
    if (isBandParameter (id, "fundir") || isBandParameter (id, "par")
        || isOneOf (id, { pid::sub, pid::dureza, pid::mezcla }))
        return "%";
    return "";
}

std::string number (double v)
{
    char text[32];
    // %g gives six significant digits: 20000 prints as "20000", 0.5 as "0.5" and 1234567 as
    // "1.23457e+06".
    std::snprintf (text, sizeof text, "%g", v);
    return text;
}

std::string rangeText (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return number (range.start) + " .. " + number (range.end);
}

double defaultOf (const juce::RangedAudioParameter& p)
{
    // getDefaultValue is in the 0..1 form, so it is converted back to the parameter's own units.
    return p.convertFrom0to1 (p.getDefaultValue());
}

std::string choiceList (const juce::AudioParameterChoice& p)
{
    std::string list;
    for (int i = 0; i < p.choices.size(); ++i)
        list += (i > 0 ? ", " : "") + std::to_string (i) + " " + p.choices[i].toStdString();
    return list;
}

// The whole text must be one finite number.
std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod skips leading spaces, so " 5" is accepted. Trailing text such as "12dB" leaves `end`
    // short of the end and is refused, and "inf" or "nan" parse but fail isfinite.
    const double v = std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

// Left-aligned in a column of `width` characters; counts UTF-8 characters, not bytes.
std::string pad (const std::string& text, size_t width)
{
    size_t glyphs = 0;
    for (const char c : text)
        if ((static_cast<unsigned char> (c) & 0xC0) != 0x80)
            ++glyphs;
    // At least one space always follows, so an overlong entry still stays apart from the next
    // column.
    return text + std::string (glyphs < width ? width - glyphs : 1, ' ');
}

Failure badValue (const std::string& message)
{
    return { Exit::badValue, message };
}
} // namespace

std::optional<Failure> loadPreset (TolvexAudioProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName().toStdString();
    if (! file.existsAsFile())
        return Failure { Exit::presetUnreadable, "preset '" + name + "' does not exist" };

    // The size is checked before any reading, so an oversized file is refused without being
    // loaded.
    if (file.getSize() > fam::kMaxStateFileBytes)
        return Failure { Exit::presetUnreadable, "preset '" + name + "' is too large to be a Tolvex state" };
    const auto xml = fam::loadGuardedXml (file, fam::kMaxStateFileBytes);
    if (xml == nullptr)
        return Failure { Exit::presetUnreadable, "preset '" + name + "' is not XML" };
    // The root tag must equal the type of the processor's state tree, ignoring case.
    if (! xml->getTagName().equalsIgnoreCase (processor.apvts.state.getType().toString()))
        return Failure { Exit::presetUnreadable, "preset '" + name + "' is not a Tolvex state (root element <"
                                                     + xml->getTagName().toStdString() + ">, expected <TOLVEX>)" };

    installPreset (processor, *xml);
    return std::nullopt;
}

void installPreset (TolvexAudioProcessor& processor, const juce::XmlElement& preset)
{
    // The same path a host's restore takes, migration included.
    juce::MemoryBlock state;
    // Packs the XML into the binary form setStateInformation expects.
    juce::AudioProcessor::copyXmlToBinary (preset, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

std::optional<Failure> assign (TolvexAudioProcessor& processor, const std::string& assignment)
{
    const auto eq = assignment.find ('='); // present: the option parser checked the form
    const std::string id = assignment.substr (0, eq);
    const std::string text = assignment.substr (eq + 1);

    auto* param = processor.apvts.getParameter (id);
    if (param == nullptr)
        return Failure { Exit::unknownParameter, "unknown parameter ID '" + id + "' (--list-params shows them all)" };

    const auto value = parseNumber (text);
    const auto range = param->getNormalisableRange();
    const std::string rangeWithUnit = rangeText (*param) + (unitOf (id).empty() ? "" : " " + unitOf (id));

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // A choice needs a whole index inside its range: with a range of 0 .. 2, both 1.5 and 3
        // are refused.
        if (! value || *value != std::floor (*value) || *value < range.start || *value > range.end)
            return badValue (id + " = '" + text + "' is outside its range: a choice index " + rangeText (*param)
                             + " (" + choiceList (*choice) + ")");
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        // Only 0 or 1 is accepted, though "1.0" parses to 1 and passes.
        if (! value || (*value != 0.0 && *value != 1.0))
            return badValue (id + " = '" + text + "' is outside its range: a switch takes 0 (off) or 1 (on)");
    }
    else if (! value)
    {
        return badValue (id + " = '" + text + "' is not a number (range " + rangeWithUnit + ")");
    }
    else if (*value < range.start || *value > range.end)
    {
        // The range is inclusive, so both end values are accepted.
        return badValue (id + " = " + text + " is outside its range " + rangeWithUnit);
    }

    // The raw value is converted to the 0..1 form here. Assignments run after the preset, so they
    // override it.
    param->setValueNotifyingHost (param->convertTo0to1 ((float) *value));
    return std::nullopt;
}

void listParameters (TolvexAudioProcessor& processor, std::ostream& out)
{
    // The header widths must match the pad widths in the rows below.
    out << pad ("ID", 11) << pad ("NAME", 19) << pad ("RANGE", 15) << pad ("DEFAULT", 9) << "UNIT\n";

    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters without a range have no ID or range to show and are skipped.
        if (param == nullptr)
            continue;

        const auto id = param->paramID;
        std::string unit;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            unit = "choice: " + choiceList (*choice);
        else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
            unit = "switch: 0 off, 1 on";
        else
            unit = unitOf (id);

        // getName (64) returns at most 64 characters.
        out << pad (id.toStdString(), 11) << pad (param->getName (64).toStdString(), 19) << pad (rangeText (*param), 15)
            << pad (number (defaultOf (*param)), 9) << unit << "\n";
    }
}
} // namespace render
