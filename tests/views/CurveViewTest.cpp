#include "CurveView.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Theme.h"
#include "TipoCurva.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using juce::Colour;

constexpr int kWidth = 150, kHeight = 110; // a band panel's curve view
constexpr double kRange = 1.25;
constexpr int kSteel = tx::TipoCurva::steel;

using uitest::near;

double gainOf (double db) { return std::pow (10.0, db / 20.0); }
double driveOf (double heatDb) { return (gainOf (heatDb) - 1.0) / 4.0; }

// Where a value pair lands: the plot fills the view inside a 6-px margin and
// spans ±1.25 on both axes; outputs beyond that sit on the edge.
juce::Point<float> screenPoint (double x, double y, int w = kWidth, int h = kHeight)
{
    const float pw = (float) w - 12.0f, ph = (float) h - 12.0f;
    y = std::clamp (y, -kRange, kRange);
    return { 6.0f + pw / 2.0f + (float) (x / kRange) * pw / 2.0f, 6.0f + ph / 2.0f - (float) (y / kRange) * ph / 2.0f };
}

// The 2-px curve fully covers at least one pixel within a pixel of any point
// of its centre line, so that pixel has the band colour itself.
bool colourAround (const juce::Image& image, juce::Point<float> at, Colour colour)
{
    const int cx = (int) std::floor (at.x), cy = (int) std::floor (at.y);
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (near (image.getPixelAt (x, y), colour))
                return true;
    return false;
}

// The pixels that have the colour.
std::vector<juce::Point<int>> pixelsOf (const juce::Image& image, Colour colour)
{
    std::vector<juce::Point<int>> found;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour))
                found.push_back ({ x, y });
    return found;
}

// The settings a curve view reads.
struct Knobs
{
    int type = 0;
    float heatDb = 0.0f;
    float evenOdd = 0.0f;  // percent
    float hardness = 0.0f; // percent
    float inputDb = 0.0f;
};

// Curve views on a panel-coloured backdrop, as in the band panels.
class Backdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (ui::panel); }
};

class CurveViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::applyFactory(); }

    void set (const juce::String& id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void setKnobs (int band, const Knobs& k)
    {
        set (pid::band (band, "tipo"), (float) k.type);
        set (pid::band (band, "calor"), k.heatDb);
        set (pid::band (band, "par"), k.evenOdd);
        set (pid::dureza, k.hardness);
        set (pid::entrada, k.inputDb);
    }

    // One band's view alone on the backdrop, written as a snapshot.
    juce::Image render (int band, const juce::String& name)
    {
        Backdrop backdrop;
        CurveView view (processor, band);
        backdrop.setSize (kWidth, kHeight);
        backdrop.addAndMakeVisible (view);
        view.setBounds (backdrop.getLocalBounds());
        return uitest::snapshot (backdrop, "curve_" + name);
    }

    // Every probed point of the expected curve has the band colour, and where
    // the curve leaves the unity line by more than 4 px, the line is bare.
    void expectCurve (const juce::Image& image, int band, const std::function<double (double)>& expected)
    {
        for (const double x : { -1.2, -0.9, -0.6, -0.3, -0.1, 0.0, 0.1, 0.3, 0.6, 0.9, 1.2 })
        {
            const auto on = screenPoint (x, expected (x));
            EXPECT_TRUE (colourAround (image, on, ui::band[band])) << "x " << x << " at " << on.toString();
            const auto diagonal = screenPoint (x, x);
            if (diagonal.getDistanceFrom (on) > 4.0f)
            {
                EXPECT_FALSE (colourAround (image, diagonal, ui::band[band])) << "x " << x << " on the unity line";
            }
        }
    }

    TolvexAudioProcessor processor;
};

//==============================================================================
// The curve

class UnityAtHeatZero : public CurveViewTest, public ::testing::WithParamInterface<int>
{
};

// EVEN/ODD and HARDNESS shape the curve only once HEAT drives it.
TEST_P (UnityAtHeatZero, WhateverTheType)
{
    const int type = GetParam();
    setKnobs (1, { type, 0.0f, 60.0f, 40.0f, 0.0f });
    const auto image = render (1, "unity_" + juce::String (tx::kTipoEn[type]).toLowerCase());
    expectCurve (image, 1, [] (double x) { return x; });
}

INSTANTIATE_TEST_SUITE_P (Types, UnityAtHeatZero, ::testing::Range (0, (int) tx::TipoCurva::numTypes),
                          [] (const auto& testCase) { return std::string (tx::kTipoEn[testCase.param]); });

struct CurveCase
{
    const char* name;
    Knobs knobs;
    // The expected curve, worked out by hand from the settings.
    std::function<double (double)> expected;
};

void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.name; }

class CurveFollowsSettings : public CurveViewTest, public ::testing::WithParamInterface<CurveCase>
{
};

TEST_P (CurveFollowsSettings, ProbedAlongTheCurve)
{
    const auto& c = GetParam();
    setKnobs (1, c.knobs);
    const auto image = render (1, c.name);
    expectCurve (image, 1, c.expected);
}

// STEEL clips the driven signal at ±0.5: the view's curve is clamp(k g x,
// ±0.5) / (k g) for drive k and input gain g, the unity line up to 0.5 / (k g)
// and flat beyond (about ±0.135 at HEAT 24 dB, k ≈ 3.71).
double steel (double x, double heatDb, double inputDb)
{
    const double kg = driveOf (heatDb) * gainOf (inputDb);
    return std::clamp (kg * x, -0.5, 0.5) / kg;
}

INSTANTIATE_TEST_SUITE_P (
    Table, CurveFollowsSettings,
    ::testing::Values (
        CurveCase { "steel_heat24", { kSteel, 24.0f, 0.0f, 0.0f, 0.0f }, [] (double x) { return steel (x, 24.0, 0.0); } },
        // The view divides the input gain back out, so INPUT alone leaves the
        // unity line and with HEAT bends the curve far earlier.
        CurveCase { "steel_heat24_input_plus12", { kSteel, 24.0f, 0.0f, 0.0f, 12.0f },
                    [] (double x) { return steel (x, 24.0, 12.0); } },
        CurveCase { "steel_heat6_input_plus12", { kSteel, 6.0f, 0.0f, 0.0f, 12.0f },
                    [] (double x) { return steel (x, 6.0, 12.0); } },
        CurveCase { "heat0_input_plus12", { 0, 0.0f, 0.0f, 0.0f, 12.0f }, [] (double x) { return x; } },
        CurveCase { "heat0_input_minus24", { 0, 0.0f, 0.0f, 0.0f, -24.0f }, [] (double x) { return x; } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// The operating dot

struct DotCase
{
    const char* name;
    Knobs knobs;
    float level; // the band's published level (linear, after the input gain)
    bool shown;
    double x, y; // where the dot sits, in the view's units
};

void PrintTo (const DotCase& c, std::ostream* os) { *os << c.name; }

class OperatingDot : public CurveViewTest, public ::testing::WithParamInterface<DotCase>
{
};

TEST_P (OperatingDot, ShownWhereTheBandSitsOnTheCurve)
{
    const auto& c = GetParam();
    setKnobs (1, c.knobs);
    processor.bandLevel[1].store (c.level);
    const auto image = render (1, juce::String ("dot_") + c.name);
    const auto dotPixels = pixelsOf (image, ui::text);
    if (! c.shown)
    {
        EXPECT_TRUE (dotPixels.empty()) << dotPixels.size() << " pixels, the first at " << dotPixels[0].toString();
        return;
    }
    const auto centre = screenPoint (c.x, c.y);
    EXPECT_TRUE (near (image.getPixelAt ((int) std::floor (centre.x), (int) std::floor (centre.y)), ui::text))
        << "centre " << centre.toString();
    for (const auto& p : dotPixels)
        EXPECT_LE (p.toFloat().translated (0.5f, 0.5f).getDistanceFrom (centre), 4.0f) << p.toString();
}

const Knobs flat {};
const Knobs steelAt24 { kSteel, 24.0f, 0.0f, 0.0f, 0.0f };
const Knobs plus12 { 0, 0.0f, 0.0f, 0.0f, 12.0f };
const Knobs steelAt24Plus12 { kSteel, 24.0f, 0.0f, 0.0f, 12.0f };

INSTANTIATE_TEST_SUITE_P (
    Table, OperatingDot,
    ::testing::Values (
        DotCase { "silent", flat, 0.0f, false, 0, 0 },
        DotCase { "below_minus80dB", flat, 5e-5f, false, 0, 0 },
        // 2e-4 after +12 dB of input gain is 5e-5 before it: still silent.
        DotCase { "below_minus80dB_before_input_gain", plus12, 2e-4f, false, 0, 0 },
        DotCase { "unity", flat, 0.5f, true, 0.5, 0.5 },
        DotCase { "input_gain_divided_out", plus12, 1.0f, true, 1.0 / gainOf (12.0), 1.0 / gainOf (12.0) },
        DotCase { "on_the_flat_of_steel", steelAt24, 0.5f, true, 0.5, steel (0.5, 24.0, 0.0) },
        DotCase { "on_the_flat_of_steel_input_plus12", steelAt24Plus12, 1.0f, true, 1.0 / gainOf (12.0),
                  steel (1.0 / gainOf (12.0), 24.0, 12.0) },
        DotCase { "limited_to_the_corner", flat, 3.0f, true, kRange, kRange }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// Bands and themes

// Each view reads its own band's settings and level and draws in its colour.
TEST_F (CurveViewTest, EachViewShowsItsOwnBand)
{
    setKnobs (0, steelAt24);
    processor.bandLevel[0].store (0.5f);

    const auto low = render (0, "band_low_steel");
    expectCurve (low, 0, [] (double x) { return steel (x, 24.0, 0.0); });
    EXPECT_FALSE (pixelsOf (low, ui::text).empty());

    const auto high = render (2, "band_high_untouched");
    expectCurve (high, 2, [] (double x) { return x; });
    EXPECT_TRUE (pixelsOf (high, ui::text).empty());
}

struct ThemeCase
{
    const char* name;
    fam::tema::Colores colores;
};

void PrintTo (const ThemeCase& c, std::ostream* os) { *os << c.name; }

class CurveViewTheme : public CurveViewTest, public ::testing::WithParamInterface<ThemeCase>
{
};

// Three bands side by side on their panel: colours come from the theme in
// force when painting.
TEST_P (CurveViewTheme, ThreeBandsOnTheirPanel)
{
    ui::applyColores (GetParam().colores);
    setKnobs (0, { 0, 12.0f, 0.0f, 0.0f, 0.0f });
    setKnobs (1, steelAt24);
    setKnobs (2, { tx::TipoCurva::fold, 18.0f, 30.0f, 0.0f, 0.0f });
    const float levels[3] { 0.3f, 0.5f, 0.8f };

    Backdrop backdrop;
    std::vector<std::unique_ptr<CurveView>> views;
    backdrop.setSize (8 + 3 * (kWidth + 8), kHeight + 16);
    for (int b = 0; b < 3; ++b)
    {
        processor.bandLevel[(size_t) b].store (levels[b]);
        views.push_back (std::make_unique<CurveView> (processor, b));
        backdrop.addAndMakeVisible (*views.back());
        views.back()->setBounds (8 + b * (kWidth + 8), 8, kWidth, kHeight);
    }
    const auto image = uitest::snapshot (backdrop, juce::String ("curve_theme_") + GetParam().name);

    // The background is the plate colour at 0.6 over the panel, away from every line.
    EXPECT_TRUE (near (image.getPixelAt (8 + 3, 8 + 30), ui::panel.overlaidWith (ui::panel2.withAlpha (0.6f))));
    // The middle band's curve on its flat part, in the middle band's colour.
    const auto flatPart = screenPoint (0.8, steel (0.8, 24.0, 0.0)).translated (8.0f + kWidth + 8.0f, 8.0f);
    EXPECT_TRUE (colourAround (image, flatPart, ui::band[1]));
}

INSTANTIATE_TEST_SUITE_P (Themes, CurveViewTheme,
                          ::testing::Values (ThemeCase { "factory", fam::tema::factory() },
                                             ThemeCase { "light", fam::tema::kTemasFamilia[5].colores() }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
