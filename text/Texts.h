#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Every text the user reads exists in Spanish and English; the one shown is
// chosen when it is drawn, from the process-wide language switch.
namespace ui
{
// The process-wide switches behind langEn() and tipsOn(): −1 until first
// asked, then 0 or 1 (language: 1 = English; tips: 1 = shown). Read them
// through those functions, which resolve the unknown state from the settings
// file.
extern std::atomic<int> currentLang;
extern std::atomic<int> currentTips;

// True when the interface is in English. Resolved once per process: the
// stored "lang" setting, or the user's locale when none is stored.
bool langEn();

// Switches the language for every editor of the process and stores it.
void setLangEn (bool english);

// True when tooltips are shown. Resolved once per process from "tips"
// (default on).
bool tipsOn();

// Switches tooltips for every editor of the process and stores it.
void setTipsOn (bool on);

// The language a user gets when nothing is stored: Spanish when the locale's
// language is Spanish, else English. Takes what the framework reports as the
// user's language: an ISO code ("es", "es_ES", "es-419", any case) on most
// systems, but on Linux the language name of the locale's identification
// ("Spanish", "European Spanish", "Mexican Spanish"). A name merely starting
// with the letters "es" ("Estonian", "Esperanto") is not Spanish.
bool defaultLangEnFor (const juce::String& userLanguage);

// The separator between the two halves of a two-language text (U+001F).
inline constexpr juce::juce_wchar kLangSeparator = 0x1f;

// The Spanish or the English text (both UTF-8), for the current language.
juce::String tr (const char* es, const char* en);

// A two-language text: Spanish, U+001F, English (both UTF-8).
juce::String tip (const char* es, const char* en);

// The half of a two-language text for the current language; a text without
// the separator is returned whole.
juce::String pick (const juce::String& twoLanguageText);

// The same for a given language: the part after the first separator in
// English, the part before it in Spanish.
juce::String pick (const juce::String& twoLanguageText, bool english);

// A value read-out with the given number of decimals. decimals == 1 gives one
// decimal place (3 → "3.0"); any other count gives a whole number. Negative
// values carry U+2212, positive ones "+" when plus is set; a read-out that
// shows only zeros carries no sign at all.
juce::String fmtNum (double value, int decimals, bool plus);

// A frequency: "180 Hz" below 1 kHz, "3.20 kHz" from there up.
juce::String fmtHz (double hz);

// A value the user typed: decimal comma, U+2212 minus and a "k" for
// thousands allowed; text without digits gives 0.
double parseNum (const juce::String& text);
} // namespace ui

// A level read-out in decibels with one decimal and a sign: "+3.5 dB",
// "0.0 dB", "−12.0 dB".
juce::String dbText (double db);

// The editor's tooltip window: shows the half of a two-language tooltip for
// the current language, and nothing at all while tooltips are off, except the
// tooltip of the component named "tips" (the switch that turns them back on).
class LangTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;

    juce::String getTipFor (juce::Component& component) override;

protected:
    // The framework's own choice: the component's tooltip when it is a
    // tooltip client, the application is in front, no mouse button is down
    // and no modal component blocks it; else nothing.
    virtual juce::String standardTipFor (juce::Component& component);
};
