#include "Settings.h"
#include "Texts.h"
#include "Tooltips.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace
{
using uitest::HomeTest;

std::string utf8 (const juce::String& text) { return text.toStdString(); }

//==============================================================================
// Number formats

struct NumberCase
{
    double value;
    int decimals;
    bool plus;
    const char* expected;
};

TEST (NumberFormat, ValuesDecimalsAndSigns)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const NumberCase cases[] = {
        // The documented examples.
        { -0.04, 1, true, "0.0" },
        { 0.06, 1, true, "+0.1" },
        { -0.6, 0, false, "−1" },
        { 2.5, 0, false, "2" },
        { 3.0, 1, false, "3.0" },
        // One decimal, plus flag off and on, minus as U+2212.
        { 3.5, 1, false, "3.5" },
        { 3.5, 1, true, "+3.5" },
        { -12.0, 1, true, "−12.0" },
        { -12.0, 1, false, "−12.0" },
        { 12.96, 1, false, "13.0" },
        { 0.04, 1, true, "0.0" },
        // Halves of tenths go to the even tenth, judged on the decimal text.
        { 0.05, 1, true, "0.0" },
        { -0.05, 1, true, "0.0" },
        { 0.050001, 1, true, "+0.1" },
        { -0.050001, 1, true, "−0.1" },
        { 0.15, 1, false, "0.2" },
        { 0.25, 1, false, "0.2" },
        { 0.35, 1, false, "0.4" },
        { 2.25, 1, true, "+2.2" },
        { 2.35, 1, true, "+2.4" },
        { -2.25, 1, false, "−2.2" },
        { 9.85, 1, false, "9.8" },
        { 9.95, 1, false, "10.0" },
        // Whole numbers: halves to even, and a zero read-out has no sign.
        { 3.5, 0, false, "4" },
        { -2.5, 0, true, "−2" },
        { -1.5, 0, false, "−2" },
        { 0.5, 0, true, "0" },
        { -0.5, 0, true, "0" },
        { 0.49, 0, true, "0" },
        { 0.51, 0, true, "+1" },
        { 1234.5, 0, true, "+1234" },
        { -100000.4, 0, false, "−100000" },
        // Any decimals other than 1 give a whole number.
        { 2.7, 2, false, "3" },
        { -2.7, 3, false, "−3" },
        { 0.3, 2, true, "0" },
        { 0.004, 2, true, "0" },
        { 0.3, -1, true, "0" },
        { 7.0, -1, true, "+7" },
        // Zero of either sign.
        { 0.0, 1, true, "0.0" },
        { -0.0, 1, true, "0.0" },
        { -0.0, 0, false, "0" },
        // Not a number reads as zero; infinities keep their sign.
        { nan, 1, true, "0.0" },
        { inf, 1, true, "+∞" },
        { -inf, 0, false, "−∞" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (utf8 (ui::fmtNum (c.value, c.decimals, c.plus)), c.expected)
            << "fmtNum(" << c.value << ", " << c.decimals << ", " << c.plus << ")";
}

TEST (NumberFormat, Decibels)
{
    const std::pair<double, const char*> cases[] = {
        { 3.5, "+3.5 dB" }, { 0.0, "0.0 dB" }, { -12.0, "−12.0 dB" },
        { -0.04, "0.0 dB" }, { -0.05, "0.0 dB" }, { 0.06, "+0.1 dB" }, { -100.0, "−100.0 dB" },
    };
    for (const auto& [db, expected] : cases)
        EXPECT_EQ (utf8 (dbText (db)), expected) << db;
}

TEST (NumberFormat, Frequencies)
{
    const std::pair<double, const char*> cases[] = {
        { 180.0, "180 Hz" },     { 20.0, "20 Hz" },       { 0.0, "0 Hz" },
        { 999.4, "999 Hz" },     { 999.6, "1000 Hz" },    { 999.5, "1000 Hz" },
        { 180.5, "180 Hz" },     { 181.5, "182 Hz" },     { 1000.0, "1.00 kHz" },
        { 1004.9, "1.00 kHz" },  { 1015.0, "1.02 kHz" },  { 1025.0, "1.02 kHz" },
        { 3200.0, "3.20 kHz" },  { 3204.0, "3.20 kHz" },  { 3206.0, "3.21 kHz" },
        { 19995.0, "20.00 kHz" }, { 20000.0, "20.00 kHz" }, { 123456.0, "123.46 kHz" },
    };
    for (const auto& [hz, expected] : cases)
        EXPECT_EQ (utf8 (ui::fmtHz (hz)), expected) << hz;
}

//==============================================================================
// Two-language texts

TEST (TwoLanguageText, PickTakesTheHalfAroundTheFirstSeparator)
{
    struct Case
    {
        juce::String text;
        const char* spanish;
        const char* english;
    };
    const juce::String sep = juce::String::charToString (ui::kLangSeparator);
    const Case cases[] = {
        { "Hola" + sep + "Hello", "Hola", "Hello" },
        { "Gain", "Gain", "Gain" },
        { {}, "", "" },
        { sep + "Hello", "", "Hello" },
        { "Hola" + sep, "Hola", "" },
        { "a" + sep + "b" + sep + "c", "a", utf8 ("b" + sep + "c").c_str() },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (utf8 (ui::pick (c.text, false)), c.spanish) << utf8 (c.text);
        EXPECT_EQ (utf8 (ui::pick (c.text, true)), c.english) << utf8 (c.text);
    }
}

TEST (TwoLanguageText, TipKeepsNonAsciiCharacters)
{
    const auto text = ui::tip ("Año −6 dB", "Year −6 dB");
    EXPECT_EQ (text.length(), 9 + 1 + 10);
    EXPECT_EQ (text[1], (juce::juce_wchar) 0xf1);
    EXPECT_EQ (text[4], (juce::juce_wchar) 0x2212);
    EXPECT_EQ (text[9], ui::kLangSeparator);
    EXPECT_EQ (utf8 (ui::pick (text, false)), "Año −6 dB");
    EXPECT_EQ (utf8 (ui::pick (text, true)), "Year −6 dB");
}

// A hyphen typed where a minus sign belongs ("−6 dBFS", "processed − dry")
// sits next to a digit or a space; hyphens inside words are fine.
bool hasHyphenAsMinus (const juce::String& text)
{
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '-')
        {
            const auto before = i > 0 ? text[i - 1] : ' ';
            const auto after = text[i + 1];
            if (before == ' ' || after == ' ' || juce::CharacterFunctions::isDigit (after))
                return true;
        }
    return false;
}

TEST (TooltipTable, EveryRowHasTwoDistinctWellFormedHalves)
{
    std::set<std::string> spanish, english;
    for (const auto* row : ui::tips::kAll)
    {
        SCOPED_TRACE (row->en);
        for (const char* half : { row->es, row->en })
        {
            ASSERT_NE (half, nullptr);
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (half, std::numeric_limits<int>::max()));
            const auto text = juce::String::fromUTF8 (half);
            EXPECT_TRUE (text.trim().isNotEmpty());
            EXPECT_FALSE (text.containsChar (ui::kLangSeparator));
            EXPECT_FALSE (hasHyphenAsMinus (text));
        }
        EXPECT_STRNE (row->es, row->en);
        EXPECT_TRUE (spanish.insert (row->es).second) << "Spanish text used twice";
        EXPECT_TRUE (english.insert (row->en).second) << "English text used twice";

        const auto both = row->both();
        EXPECT_EQ (utf8 (ui::pick (both, false)), row->es);
        EXPECT_EQ (utf8 (ui::pick (both, true)), row->en);
    }
}

// The table's minus signs and accented letters reach the string as single
// characters, not as the bytes of their UTF-8 form.
TEST (TooltipTable, MinusSignsAndAccentsArriveAsCharacters)
{
    const std::pair<const char*, juce::juce_wchar> cases[] = {
        { ui::tips::lift.es, 0x2212 }, { ui::tips::lift.en, 0x2212 },
        { ui::tips::delta.es, 0x2212 }, { ui::tips::delta.en, 0x2212 },
        { ui::tips::melt.es, 0xd1 }, { ui::tips::mode.es, 0xf3 },
    };
    for (const auto& [text, character] : cases)
        EXPECT_TRUE ((ui::tips::Text { text, "" }.both().containsChar (character))) << text;
}

//==============================================================================
// Default language

TEST (DefaultLanguage, SpanishOnlyForASpanishLocale)
{
    const std::pair<const char*, bool> cases[] = {
        // ISO codes, as most systems report them.
        { "es", false }, { "ES", false }, { "es_ES", false }, { "es-419", false },
        { "Es_MX.UTF-8", false }, { " es ", false },
        // Language names, as the C library's locale identification gives them.
        { "Spanish", false }, { "European Spanish", false }, { "Mexican Spanish", false },
        // Everything else is English, including names that merely start with "es".
        { "en", true }, { "en_US", true }, { "American English", true }, { "fr", true },
        { "", true }, { "e", true }, { "Estonian", true }, { "est", true }, { "Esperanto", true },
        { "Spanglish", true },
    };
    for (const auto& [language, english] : cases)
        EXPECT_EQ (ui::defaultLangEnFor (language), english) << '"' << language << '"';
}

// Sets an environment variable for the lifetime of the object; child
// processes started meanwhile inherit it.
class ScopedEnv
{
public:
    ScopedEnv (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old);
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

// Compiles a locale into a private folder with the C library's own tool;
// false when the tool or the locale sources are not installed.
bool compileLocale (const juce::File& folder, const juce::String& name)
{
    juce::ChildProcess localedef;
    if (! localedef.start (juce::StringArray { "localedef", "-i", name, "-f", "UTF-8",
                                               folder.getChildFile (name + ".UTF-8").getFullPathName() },
                           0))
        return false;
    localedef.waitForProcessToFinish (60000);
    return folder.getChildFile (name + ".UTF-8").isDirectory();
}

// Without a stored language, a process started under a locale takes its
// language from that locale, as the framework reports it on this system (on
// Linux the locale's language name: "European Spanish", "Estonian").
TEST_F (HomeTest, WithoutAStoredLanguageTheCLocaleGivesEnglish)
{
    const ScopedEnv all ("LC_ALL", "C");
    EXPECT_EQ (uitest::runSelf ({ "--probe", "lang" }), "1");
}

TEST_F (HomeTest, WithoutAStoredLanguageASpanishLocaleGivesSpanishAndOnlyThat)
{
    const auto locales = home.path().getChildFile ("locales");
    ASSERT_TRUE (locales.createDirectory());
    const std::pair<const char*, const char*> cases[] = {
        { "es_ES", "0" }, { "et_EE", "1" },
    };
    for (const auto& [locale, probe] : cases)
        if (! compileLocale (locales, locale))
            GTEST_SKIP() << "localedef cannot compile " << locale << " here (package locales missing?)";

    const ScopedEnv path ("LOCPATH", locales.getFullPathName());
    for (const auto& [locale, probe] : cases)
    {
        const ScopedEnv all ("LC_ALL", juce::String (locale) + ".UTF-8");
        EXPECT_EQ (uitest::runSelf ({ "--probe", "lang" }), probe) << locale;
    }
    EXPECT_FALSE (fam::settingsFile (fam::kSettingsApp).exists());
}

//==============================================================================
// The switches as a new process reads them from the settings file

struct StoredCase
{
    const char* key;
    const char* stored;
    const char* probe;
    const char* expected;
};

class StoredSwitch : public HomeTest, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P (StoredSwitch, IsReadAsAnInteger)
{
    const auto& c = GetParam();
    // A locale whose language counts as English, so a stored 0 is what makes
    // a process Spanish.
    const ScopedEnv locale ("LC_ALL", "C");
    if (c.stored != nullptr)
    {
        ASSERT_TRUE (fam::saveSetting (fam::kSettingsApp, c.key, juce::String (c.stored)));
    }
    EXPECT_EQ (uitest::runSelf ({ "--probe", c.probe }), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Values, StoredSwitch,
    ::testing::Values (
        StoredCase { "lang", "1", "lang", "1" },
        StoredCase { "lang", "2", "lang", "1" },
        StoredCase { "lang", "-1", "lang", "1" },
        StoredCase { "lang", "0", "lang", "0" },
        StoredCase { "lang", "yes", "lang", "0" },
        StoredCase { "lang", "", "lang", "0" },
        StoredCase { "tips", nullptr, "tips", "1" },
        StoredCase { "tips", "1", "tips", "1" },
        StoredCase { "tips", "0", "tips", "0" },
        StoredCase { "tips", "7", "tips", "1" },
        StoredCase { "tips", "off", "tips", "0" },
        // Each switch reads its own key only.
        StoredCase { "tips", "0", "lang", "1" },
        StoredCase { "lang", "0", "tips", "1" }),
    [] (const auto& testCase) {
        const auto& c = testCase.param;
        juce::String name = juce::String (c.probe) + "_" + c.key + "_";
        name += c.stored == nullptr ? "absent" : juce::String (c.stored).isEmpty() ? "empty" : juce::String (c.stored);
        return name.replaceCharacter ('-', 'm').toStdString();
    });

TEST_F (HomeTest, ReadingTheSwitchesCreatesNoFile)
{
    EXPECT_EQ (uitest::runSelf ({ "--probe", "lang" }).length(), 1);
    EXPECT_EQ (uitest::runSelf ({ "--probe", "tips" }), "1");
    EXPECT_FALSE (home.path().getChildFile ("Ostravox").exists());
}

// Restores this process's switches when a test that sets them ends, while
// the test's home folder is still in place.
class SwitchTest : public HomeTest
{
protected:
    ~SwitchTest() override
    {
        ui::setLangEn (language);
        ui::setTipsOn (tips);
    }

    const bool language = ui::langEn();
    const bool tips = ui::tipsOn();
};

TEST_F (SwitchTest, SettingASwitchTakesEffectAtOnceAndIsStored)
{
    for (const bool on : { true, false, true })
    {
        ui::setLangEn (on);
        EXPECT_EQ (ui::langEn(), on);
        EXPECT_EQ (ui::currentLang.load(), on ? 1 : 0);
        EXPECT_EQ (uitest::runSelf ({ "--probe", "lang" }), on ? "1" : "0");

        ui::setTipsOn (! on);
        EXPECT_EQ (ui::tipsOn(), ! on);
        EXPECT_EQ (ui::currentTips.load(), on ? 0 : 1);
        EXPECT_EQ (uitest::runSelf ({ "--probe", "tips" }), on ? "0" : "1");
    }
}

TEST_F (SwitchTest, PickFollowsTheLanguageSwitch)
{
    const auto text = ui::tip ("Hola", "Hello");
    ui::setLangEn (true);
    EXPECT_EQ (utf8 (ui::pick (text)), "Hello");
    ui::setLangEn (false);
    EXPECT_EQ (utf8 (ui::pick (text)), "Hola");
}

//==============================================================================
// Tooltip window

struct TipComponent : juce::Component, juce::SettableTooltipClient
{
};

// The framework's rule also wants the application in front, which a test
// process without a focused window never is; this window applies the rest of
// that rule, so the language and tips-off steps can be checked on their own.
class InFrontTooltipWindow : public LangTooltipWindow
{
protected:
    juce::String standardTipFor (juce::Component& component) override
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
            return client->getTooltip();
        return {};
    }
};

struct TooltipCase
{
    bool tipsOn;
    bool english;
    const char* name;
    juce::String tooltip;
    const char* expected;
};

TEST_F (SwitchTest, TooltipWindowShowsTheCurrentHalfAndOnlyTheSwitchWhenOff)
{
    const auto both = ui::tip ("Hola", "Hello");
    const TooltipCase cases[] = {
        { true, true, "heat", both, "Hello" },
        { true, false, "heat", both, "Hola" },
        { true, true, "gain", "Gain", "Gain" },
        { true, false, "gain", "Gain", "Gain" },
        { true, false, "tips", both, "Hola" },
        { false, true, "heat", both, "" },
        { false, false, "gain", "Gain", "" },
        { false, false, "tips", both, "Hola" },
        { false, true, "tips", both, "Hello" },
        { false, true, "Tips", both, "" },
        { false, true, "", both, "" },
    };
    InFrontTooltipWindow window;
    for (const auto& c : cases)
    {
        ui::setTipsOn (c.tipsOn);
        ui::setLangEn (c.english);
        TipComponent component;
        component.setName (c.name);
        component.setTooltip (c.tooltip);
        EXPECT_EQ (utf8 (window.getTipFor (component)), c.expected)
            << "tips " << c.tipsOn << ", english " << c.english << ", name \"" << c.name << '"';
    }
}

TEST_F (SwitchTest, TooltipWindowGivesNothingForAComponentWithoutTooltip)
{
    ui::setTipsOn (true);
    InFrontTooltipWindow window;
    juce::Component plain;
    plain.setName ("tips");
    EXPECT_EQ (utf8 (window.getTipFor (plain)), "");
}
} // namespace
