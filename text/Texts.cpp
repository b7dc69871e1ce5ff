#include "Texts.h"

#include "Settings.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ui
{
std::atomic<int> currentLang { -1 };
std::atomic<int> currentTips { -1 };

namespace
{
constexpr juce::juce_wchar kMinus = 0x2212;
constexpr juce::juce_wchar kInfinity = 0x221e;

// Reads an int switch from the settings file once, unless someone set the
// cache in the meantime. The fallback is only worked out when the key is
// absent (the locale lookup touches the process's C locale).
template <typename Fallback>
bool resolve (std::atomic<int>& cache, const char* key, Fallback fallback)
{
    const int known = cache.load();
    if (known >= 0)
        return known == 1;

    const auto settings = fam::openSettings (fam::kSettingsApp);
    const int stored = settings->containsKey (key) ? settings->getIntValue (key) : fallback();
    int expected = -1;
    cache.compare_exchange_strong (expected, stored != 0 ? 1 : 0);
    return cache.load() == 1;
}

// The cache first, so every editor of the process follows even when the file
// cannot be written.
void store (std::atomic<int>& cache, const char* key, bool on)
{
    cache.store (on ? 1 : 0);
    fam::saveSetting (fam::kSettingsApp, key, juce::var (on ? 1 : 0));
}

// Nearest whole number of a value ≥ 0, halves to the even neighbour, whatever
// rounding mode the host left the FPU in.
double roundHalfEven (double x)
{
    const double down = std::floor (x);
    const double rest = x - down;
    if (rest > 0.5)
        return down + 1.0;
    if (rest < 0.5)
        return down;
    return std::fmod (down, 2.0) == 0.0 ? down : down + 1.0;
}

// A whole count of tenths or hundredths (places 1 or 2) or of units (places 0)
// written out with that many decimals.
juce::String fixedPoint (double count, int places)
{
    const double value = count / std::pow (10.0, places);
    const int length = std::snprintf (nullptr, 0, "%.*f", places, value);
    std::string text ((size_t) length + 1, '\0');
    std::snprintf (text.data(), text.size(), "%.*f", places, value);
    text.resize ((size_t) length);
    return juce::String (text);
}

bool isLetter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c);
}
} // namespace

bool langEn()
{
    return resolve (currentLang, fam::settingKey::lang,
                    [] { return defaultLangEnFor (juce::SystemStats::getUserLanguage()) ? 1 : 0; });
}

void setLangEn (bool english)
{
    store (currentLang, fam::settingKey::lang, english);
}

bool tipsOn()
{
    return resolve (currentTips, fam::settingKey::tips, [] { return 1; });
}

void setTipsOn (bool on)
{
    store (currentTips, fam::settingKey::tips, on);
}

bool defaultLangEnFor (const juce::String& userLanguage)
{
    const auto language = userLanguage.trim().toLowerCase();

    // An ISO code: "es" on its own or followed by a region or encoding.
    const bool spanishCode = language.startsWith ("es") && ! isLetter (language[2]);

    // A language name as the C library's locale identification gives it.
    bool spanishName = false;
    for (const auto& word : juce::StringArray::fromTokens (language, " ", {}))
        spanishName = spanishName || word == "spanish";

    return ! (spanishCode || spanishName);
}

juce::String tr (const char* es, const char* en)
{
    return juce::String::fromUTF8 (langEn() ? en : es);
}

juce::String tip (const char* es, const char* en)
{
    return juce::String::fromUTF8 (es) + juce::String::charToString (kLangSeparator) + juce::String::fromUTF8 (en);
}

juce::String pick (const juce::String& twoLanguageText)
{
    return pick (twoLanguageText, langEn());
}

juce::String pick (const juce::String& twoLanguageText, bool english)
{
    const int separator = twoLanguageText.indexOfChar (kLangSeparator);
    if (separator < 0)
        return twoLanguageText;
    return english ? twoLanguageText.substring (separator + 1) : twoLanguageText.substring (0, separator);
}

// Rounding: whole numbers and tenths alike go to the nearest value, halves to
// the even neighbour (2.25 → "2.2", 2.35 → "2.4"). A half is judged on the
// value scaled by ten, where a typed half such as 0.15 or 0.05 is exactly a
// half although its double lies a hair off it (0.15 → "0.2", 0.05 → "0.0"),
// so the read-out agrees with the decimal text rather than the binary.
// The sign follows what is shown: a read-out of only zeros carries none,
// whether the value counted as zero (|value| below half a unit of the last
// decimal: −0.04 → "0.0") or merely rounded to it (−0.05 → "0.0",
// −0.5 → "0"). So "−0.0" and "+0" never appear, and a value prints with a
// sign exactly when the digits shown are not all zero. Not-a-number shows as
// zero, infinities as a signed "∞".
juce::String fmtNum (double value, int decimals, bool plus)
{
    const int places = decimals == 1 ? 1 : 0;
    const double magnitude = std::abs (value);

    juce::String digits;
    bool shownAsZero = std::isnan (value) || magnitude < 0.5 * std::pow (10.0, -decimals);
    if (shownAsZero)
    {
        digits = fixedPoint (0.0, places);
    }
    else if (std::isinf (value))
    {
        digits = juce::String::charToString (kInfinity);
    }
    else
    {
        const double count = roundHalfEven (magnitude * std::pow (10.0, places));
        shownAsZero = count == 0.0;
        digits = fixedPoint (count, places);
    }

    if (shownAsZero)
        return digits;
    if (value < 0.0)
        return juce::String::charToString (kMinus) + digits;
    return plus ? "+" + digits : digits;
}

juce::String fmtHz (double hz)
{
    // Hundredths of a kilohertz are tens of hertz.
    if (std::isfinite (hz) && hz >= 1000.0)
        return fixedPoint (roundHalfEven (hz / 10.0), 2) + " kHz";
    return fmtNum (hz, 0, false) + " Hz";
}

double parseNum (const juce::String& text)
{
    const auto cleaned = text.trim().replace (",", ".").replace (juce::String::charToString (kMinus), "-");
    const bool thousands = cleaned.containsAnyOf ("kK");
    const double value = cleaned.retainCharacters ("0123456789.-").getDoubleValue();
    return thousands ? value * 1000.0 : value;
}
} // namespace ui

juce::String dbText (double db)
{
    return ui::fmtNum (db, 1, true) + " dB";
}

juce::String LangTooltipWindow::getTipFor (juce::Component& component)
{
    if (! ui::tipsOn() && component.getName() != "tips")
        return {};
    return ui::pick (standardTipFor (component));
}

juce::String LangTooltipWindow::standardTipFor (juce::Component& component)
{
    return juce::TooltipWindow::getTipFor (component);
}
