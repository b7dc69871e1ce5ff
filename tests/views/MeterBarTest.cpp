#include "MeterBar.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using juce::Colour;

constexpr float kSilence = -100.0f; // what the audio thread leaves when nothing played

//==============================================================================
// Ballistics

// `times` refresh ticks that each bring `fed` dB, then the state expected.
struct Step
{
    float fed;
    int times;
    float level;
    float peak;
    const char* readout;
};

struct BallisticsCase
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo (const BallisticsCase& c, std::ostream* os) { *os << c.name; }

class Ballistics : public ::testing::TestWithParam<BallisticsCase>
{
};

TEST_P (Ballistics, LevelPeakAndReadoutPerTick)
{
    MeterBar meter ("IN");
    int tick = 0;
    for (const auto& s : GetParam().steps)
    {
        for (int i = 0; i < s.times; ++i)
            meter.feed (s.fed);
        tick += s.times;
        EXPECT_FLOAT_EQ (meter.level(), s.level) << "after tick " << tick;
        EXPECT_FLOAT_EQ (meter.peak(), s.peak) << "after tick " << tick;
        EXPECT_EQ (meter.readout(), juce::String::fromUTF8 (s.readout)) << "after tick " << tick;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, Ballistics,
    ::testing::Values (
        BallisticsCase { "fresh", { { kSilence, 1, kSilence, kSilence, "−∞" } } },
        // The bar falls 1.5 dB a tick; the readout holds 30 ticks, then falls
        // 1 dB a tick down to −∞ at −99.
        BallisticsCase { "from_0dB_to_silence",
                         { { 0.0f, 1, 0.0f, 0.0f, "0.0" },
                           { kSilence, 30, -45.0f, 0.0f, "0.0" },
                           { kSilence, 1, -46.5f, -1.0f, "−1.0" },
                           { kSilence, 9, -60.0f, -10.0f, "−10.0" },
                           { kSilence, 88, kSilence, -98.0f, "−98.0" },
                           { kSilence, 1, kSilence, -99.0f, "−∞" } } },
        BallisticsCase { "spike_to_minus3dB",
                         { { -3.0f, 1, -3.0f, -3.0f, "−3.0" },
                           { kSilence, 30, -48.0f, -3.0f, "−3.0" },
                           { kSilence, 1, -49.5f, -4.0f, "−4.0" },
                           { kSilence, 1, -51.0f, -5.0f, "−5.0" } } },
        BallisticsCase { "bar_jumps_up_at_once",
                         { { -40.0f, 1, -40.0f, -40.0f, "−40.0" }, { -6.0f, 1, -6.0f, -6.0f, "−6.0" } } },
        // Only a value at or above the held peak starts the hold again.
        BallisticsCase { "lower_values_do_not_restart_the_hold",
                         { { -3.0f, 1, -3.0f, -3.0f, "−3.0" }, { -10.0f, 31, -10.0f, -4.0f, "−4.0" } } },
        BallisticsCase { "steady_level_holds", { { -6.0f, 100, -6.0f, -6.0f, "−6.0" } } },
        BallisticsCase { "above_0dB", { { 2.5f, 1, 2.5f, 2.5f, "2.5" } } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A full bar is empty (at the bottom of the −60..+6 dB scale) after 40 silent
// ticks, not before.
TEST (MeterBallistics, FullBarEmptiesAfter40Ticks)
{
    MeterBar meter ("OUT");
    meter.feed (0.0f);
    for (int i = 0; i < 39; ++i)
        meter.feed (kSilence);
    EXPECT_GT (MeterBar::fraction (meter.level()), 0.0f);
    meter.feed (kSilence);
    EXPECT_EQ (MeterBar::fraction (meter.level()), 0.0f);
}

TEST (MeterBallistics, ScaleRunsFromMinus60To6dB)
{
    const std::pair<float, float> cases[] = { { -100.0f, 0.0f }, { -60.0f, 0.0f }, { -27.0f, 0.5f },
                                              { 0.0f, 60.0f / 66.0f }, { 6.0f, 1.0f }, { 20.0f, 1.0f } };
    for (const auto& [db, f] : cases)
        EXPECT_FLOAT_EQ (MeterBar::fraction (db), f) << db;
}

// The tick takes the audio thread's running maximum and leaves −100 behind,
// so the next tick sees only what played since.
TEST (MeterBallistics, TakingResetsThePublishedPeak)
{
    std::atomic<float> published { -7.5f };
    MeterBar meter ("IN");
    meter.takeFrom (published);
    EXPECT_EQ (published.load(), kSilence);
    EXPECT_FLOAT_EQ (meter.peak(), -7.5f);
    EXPECT_FLOAT_EQ (meter.level(), -7.5f);

    meter.takeFrom (published);
    EXPECT_EQ (published.load(), kSilence);
    EXPECT_FLOAT_EQ (meter.peak(), -7.5f);
    EXPECT_FLOAT_EQ (meter.level(), -9.0f);
}

//==============================================================================
// Painting

using uitest::near;

// Where a meter's parts lie: the track runs `length` px from `start` (left
// edge, or bottom edge for a vertical bar, which grows upwards) and spans
// `acrossLow`..`acrossHigh` the other way; the readout fills `readout`.
struct Shape
{
    const char* name;
    int w, h;
    bool horizontal;
    int start, length, acrossLow, acrossHigh;
    juce::Rectangle<int> readout;

    // The pixel `along` px into the track and at `across` the other way.
    juce::Point<int> at (int along, int across) const
    {
        return horizontal ? juce::Point<int> { start + along, across } : juce::Point<int> { across, start - 1 - along };
    }

    // The pixel that holds the track position of a fraction of its length.
    int pixelAt (float fraction) const { return (int) std::floor (fraction * (float) length); }

    int middle() const { return (acrossLow + acrossHigh) / 2; }
};

// 200 × 20: label 30 px, readout 40 px, the track 4 px in from both and 6 px
// thick. 20 × 200: label 14 px, readout 16 px, the track 2 px in from both
// and 12 px wide.
const Shape horizontalMeter { "horizontal", 200, 20, true, 34, 122, 7, 13, { 160, 0, 40, 20 } };
const Shape verticalMeter { "vertical", 20, 200, false, 182, 166, 4, 16, { 0, 184, 20, 16 } };

void PrintTo (const Shape& s, std::ostream* os) { *os << s.name; }

class MeterPaint : public ::testing::TestWithParam<Shape>
{
protected:
    void SetUp() override { ui::applyFactory(); }

    juce::Image render (const juce::String& name)
    {
        const auto& s = GetParam();
        meter.setSize (s.w, s.h);
        return uitest::snapshot (meter, juce::String ("meter_") + s.name + "_" + name);
    }

    MeterBar meter { "OUT" };
};

// Half a bar fills the track from its start to the middle, not beyond and not
// beside it.
TEST_P (MeterPaint, FillsAlongItsLongSide)
{
    const auto& s = GetParam();
    meter.feed (-27.0f); // half the scale
    const auto image = render ("half");
    const auto fill = ui::panel2.overlaidWith (ui::text.withAlpha (0.85f));
    for (const int along : { 2, s.length / 4, s.length / 2 - 3 })
        EXPECT_TRUE (near (image.getPixelAt (s.at (along, s.middle()).x, s.at (along, s.middle()).y), fill)) << along;
    for (const int along : { s.length / 2 + 3, 3 * s.length / 4 })
        EXPECT_TRUE (near (image.getPixelAt (s.at (along, s.middle()).x, s.at (along, s.middle()).y), ui::panel2)) << along;
    const auto beside = s.at (s.length / 4, s.acrossLow - 2);
    EXPECT_EQ (image.getPixelAt (beside.x, beside.y).getAlpha(), 0);
}

// The peak tick reaches 1 px past the track's sides, the 0 dB mark 3 px.
TEST_P (MeterPaint, PeakTickAndZeroMark)
{
    const auto& s = GetParam();
    meter.feed (-3.0f);
    for (int i = 0; i < 10; ++i)
        meter.feed (kSilence);
    const auto image = render ("peak_held");

    const int tick = (int) std::lround (MeterBar::fraction (-3.0f) * (float) s.length) - 1;
    const auto tickOut1 = s.at (tick, s.acrossLow - 1), tickOut2 = s.at (tick, s.acrossLow - 2);
    EXPECT_TRUE (near (image.getPixelAt (tickOut1.x, tickOut1.y), ui::text));
    EXPECT_EQ (image.getPixelAt (tickOut2.x, tickOut2.y).getAlpha(), 0);

    const int mark = s.pixelAt (60.0f / 66.0f);
    const auto markOut3 = s.at (mark, s.acrossLow - 3), markOut4 = s.at (mark, s.acrossLow - 4);
    EXPECT_TRUE (near (image.getPixelAt (markOut3.x, markOut3.y), ui::textDim.withAlpha (0.5f)));
    EXPECT_EQ (image.getPixelAt (markOut4.x, markOut4.y).getAlpha(), 0);
}

// A silent meter shows an empty track with its 0 dB mark and no tick at its
// empty end.
TEST_P (MeterPaint, SilentMeterHasNoTick)
{
    const auto& s = GetParam();
    const auto image = render ("silent");
    for (const int along : { 0, 1 })
    {
        const auto outside = s.at (along, s.acrossLow - 1);
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0) << along;
        const auto inside = s.at (along + 2, s.middle());
        EXPECT_TRUE (near (image.getPixelAt (inside.x, inside.y), ui::panel2)) << along;
    }
}

// The colour of the readout's text: every well-covered pixel of its strip.
// Text is drawn on a transparent image, so each pixel carries the text colour
// at its coverage.
::testing::AssertionResult readoutIn (const juce::Image& image, juce::Rectangle<int> strip, Colour colour)
{
    int inked = 0;
    for (int y = strip.getY(); y < strip.getBottom(); ++y)
        for (int x = strip.getX(); x < strip.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() < 200)
                continue;
            ++inked;
            if (! near (p.withAlpha (1.0f), colour, 8))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << p.toString();
        }
    if (inked == 0)
        return ::testing::AssertionFailure() << "no text";
    return ::testing::AssertionSuccess();
}

struct ColourCase
{
    const char* name;
    std::vector<float> fed; // one value per tick
    bool coldFill, coldReadout;
};

void PrintTo (const ColourCase& c, std::ostream* os) { *os << c.name; }

class MeterColours : public ::testing::TestWithParam<std::tuple<Shape, ColourCase>>
{
protected:
    void SetUp() override { ui::applyFactory(); }
};

// Above 0 dB the fill and the readout turn to the fixed cold colour, each by
// its own value: the bar's level and the held peak.
TEST_P (MeterColours, ColdAboveZero)
{
    const auto& [s, c] = GetParam();
    MeterBar meter ("IN");
    meter.setSize (s.w, s.h);
    for (const float db : c.fed)
        meter.feed (db);
    const auto image = uitest::snapshot (meter, juce::String ("meter_") + s.name + "_" + c.name);

    const auto fill = s.at (2, s.middle());
    EXPECT_TRUE (near (image.getPixelAt (fill.x, fill.y),
                       c.coldFill ? ui::cold : ui::panel2.overlaidWith (ui::text.withAlpha (0.85f))));
    EXPECT_TRUE (readoutIn (image, s.readout, c.coldReadout ? ui::cold : ui::text)) << meter.readout();
}

INSTANTIATE_TEST_SUITE_P (
    Table, MeterColours,
    ::testing::Combine (::testing::Values (horizontalMeter, verticalMeter),
                        ::testing::Values (ColourCase { "minus3dB", { -3.0f }, false, false },
                                           ColourCase { "at_0dB", { 0.0f }, false, false },
                                           ColourCase { "plus4dB", { 4.0f }, true, true },
                                           // The bar is back at 0 dB while the readout still holds +3.
                                           ColourCase { "bar_fell_peak_held", { 3.0f, kSilence, kSilence }, false, true })),
    [] (const auto& testCase) {
        return std::string (std::get<0> (testCase.param).name) + "_" + std::get<1> (testCase.param).name;
    });

// WCAG contrast ratio of two opaque colours.
double contrast (Colour a, Colour b)
{
    auto luminance = [] (Colour c) {
        auto linear = [] (float v) { return v <= 0.04045f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear (c.getFloatRed()) + 0.7152 * linear (c.getFloatGreen()) + 0.0722 * linear (c.getFloatBlue());
    };
    const double la = luminance (a) + 0.05, lb = luminance (b) + 0.05;
    return std::max (la, lb) / std::min (la, lb);
}

// The mean colour of the well-covered pixels of a strip drawn on a transparent image.
Colour inkOf (const juce::Image& image, juce::Rectangle<int> strip)
{
    float r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = strip.getY(); y < strip.getBottom(); ++y)
        for (int x = strip.getX(); x < strip.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() >= 200)
            {
                r += p.getFloatRed();
                g += p.getFloatGreen();
                b += p.getFloatBlue();
                ++n;
            }
    return n == 0 ? Colour() : Colour::fromFloatRGBA (r / (float) n, g / (float) n, b / (float) n, 1.0f);
}

class OverZeroReadout : public ::testing::TestWithParam<int>
{
};

// The readout above 0 dB keeps the cold hue and stays readable on the panel the
// meters sit on, in every built-in theme, the light one included.
TEST_P (OverZeroReadout, ColdHueReadableOnThePanel)
{
    const int family = GetParam();
    ui::applyColores (family < 0 ? fam::tema::factory() : fam::tema::kTemasFamilia[(size_t) family].colores());
    MeterBar meter ("OUT");
    meter.setSize (horizontalMeter.w, horizontalMeter.h);
    meter.feed (4.0f);
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);

    const auto ink = inkOf (image, horizontalMeter.readout);
    EXPECT_GE (contrast (ink, ui::panel), 4.5) << ink.toString() << " on " << ui::panel.toString();
    EXPECT_NEAR (ink.getHue(), ui::cold.getHue(), 0.02f) << ink.toString();
}

INSTANTIATE_TEST_SUITE_P (Themes, OverZeroReadout, ::testing::Range (-1, (int) fam::tema::kTemasFamilia.size()),
                          [] (const auto& testCase) {
                              return std::string (testCase.param < 0 ? "factory" : fam::tema::kTemasFamilia[(size_t) testCase.param].key);
                          });

INSTANTIATE_TEST_SUITE_P (Shapes, MeterPaint, ::testing::Values (horizontalMeter, verticalMeter),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// Snapshots to look at: both shapes at a few levels, as the editor lays the
// meters out, in a dark and the light theme.

class Backdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (ui::panel); }
};

struct ThemeCase
{
    const char* name;
    fam::tema::Colores colores;
};

void PrintTo (const ThemeCase& c, std::ostream* os) { *os << c.name; }

class MeterSheet : public ::testing::TestWithParam<ThemeCase>
{
};

TEST_P (MeterSheet, BothShapesAtSeveralLevels)
{
    ui::applyColores (GetParam().colores);
    // Each row: the ticks fed before the picture.
    const std::vector<std::vector<float>> rows = {
        {}, { -27.0f }, { -3.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f }, { 0.0f }, { 4.5f },
        { -45.0f, -60.0f },
    };
    const char* labels[2] { "IN", "OUT" };

    Backdrop sheet;
    std::vector<std::unique_ptr<MeterBar>> meters;
    const int n = (int) rows.size();
    sheet.setSize (8 + 216 + 16 + n * 28, 8 + std::max (n * 18, 200) + 8);
    for (int i = 0; i < n; ++i)
    {
        for (const bool horizontal : { true, false })
        {
            meters.push_back (std::make_unique<MeterBar> (labels[i % 2]));
            auto& m = *meters.back();
            sheet.addAndMakeVisible (m);
            if (horizontal)
                m.setBounds (8, 8 + i * 18, 216, 14);
            else
                m.setBounds (8 + 216 + 16 + i * 28, 8, 20, 200);
            for (const float db : rows[(size_t) i])
                m.feed (db);
        }
    }
    const auto image = uitest::snapshot (sheet, juce::String ("meter_sheet_") + GetParam().name);
    uitest::snapshot (sheet, juce::String ("meter_sheet_") + GetParam().name + "_x2", 2.0f);
    // The second row's bar, half full, in this theme's colours.
    EXPECT_TRUE (near (image.getPixelAt (8 + 34 + 10, 8 + 18 + 7), ui::panel2.overlaidWith (ui::text.withAlpha (0.85f))));
}

INSTANTIATE_TEST_SUITE_P (Themes, MeterSheet,
                          ::testing::Values (ThemeCase { "factory", fam::tema::factory() },
                                             ThemeCase { "light", fam::tema::kTemasFamilia[5].colores() }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
