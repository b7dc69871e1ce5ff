/*
 * Checks the panel the plug-in paints inside REAPER. ReaperEmbed::partsFor turns a panel size into
 * a layout: a knob, a label, a value text and three band bars, each a rectangle. The first tests
 * compare those rectangles, the scale and the flags with worked sizes. A fixture built on a real
 * TolvexAudioProcessor then sets parameters and per-band levels to check bandWork, which measures
 * how much each band is working, along with valueText's rounding and the first paint's theme. The
 * last test paints every layout size in each language, theme and scale through the paint message
 * of fakereaper's interface. It saves the pictures and samples their pixels against partsFor.
 * Theme and language are process-wide, so the fixture's TearDown puts both back.
 */
#include "ReaperFakes.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Shaper.h"
#include "Texts.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using juce::Rectangle;
using Parts = ReaperEmbed::Parts;

// A part counts as present only with positive width and height, so an empty or inverted rectangle
// is how the layout hides a part.
bool shown (Rectangle<float> r) { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }

// The layout tests accept only 0 or 3 here, so a layout that shows some bars but not others fails.
int countShown (const std::array<Rectangle<float>, 3>& parts)
{
    return (int) std::count_if (parts.begin(), parts.end(), shown);
}

// ---------------------------------------------------------------------------
// Arrangement

struct LayoutCase
{
    // Used by PrintTo and as the generated test name, so it must be a valid identifier.
    const char* what;
    float width, height;
    // Expected layout index: the cases use 0 for the strip, 1 for wide and 2 for tall.
    int layout;
    // Zoom factor over the design size: 1 unless the panel leaves room to enlarge everything.
    float scale;
    float knob;      // side of the knob square, in logical pixels
    float textWidth; // width of the value column
    // Expected visibility flags; bars and barNames stand for all three bars or labels at once.
    bool label, bars, barNames, compactLabel, bigKnob;
};

// Lets gtest name a failing case by its what text instead of dumping the struct's bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.what; }

class ReaperLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (ReaperLayout, PartsForThePanelSize)
{
    const auto& c = GetParam();
    // partsFor is static and needs no processor, so the layout can be checked without any plug-in
    // state.
    const auto parts = ReaperEmbed::partsFor ({ 0, 0, c.width, c.height });
    EXPECT_EQ (parts.layout, c.layout);
    // Scales and sizes are floats built from divisions, hence the small tolerances rather than
    // exact equality.
    EXPECT_NEAR (parts.scale, c.scale, 1e-4f);
    EXPECT_NEAR (parts.knob.getWidth(), c.knob, 1e-3f);
    EXPECT_NEAR (parts.knob.getHeight(), c.knob, 1e-3f);
    EXPECT_NEAR (parts.value.getWidth(), c.textWidth, 1e-3f);
    EXPECT_EQ (shown (parts.label), c.label);
    EXPECT_EQ (countShown (parts.bars), c.bars ? 3 : 0);
    EXPECT_EQ (countShown (parts.barLabels), c.barNames ? 3 : 0);
    EXPECT_EQ (parts.compactLabel, c.compactLabel);
    EXPECT_EQ (parts.bigKnob, c.bigKnob);

    // Everything stays inside the panel's inner area.
    const auto inner = Rectangle<float> (0, 0, c.width, c.height).reduced (3.0f).expanded (1e-3f);
    // Hidden parts pass. A shown part must lie within the panel minus its 3-unit border, widened
    // by 1e-3 so float rounding at the edge does not fail it.
    const auto inside = [&] (Rectangle<float> r) { return ! shown (r) || inner.contains (r); };
    for (const auto& r : { parts.knob, parts.label, parts.value })
        EXPECT_TRUE (inside (r)) << r.toString();
    // Bars and their names are checked in pairs; the index in the message tells which band broke.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE (inside (parts.bars[i]) && inside (parts.barLabels[i])) << i;
}

// Knob sides: strip h − 4 of the inner height; wide h − 6 at design size,
// then enlarged; tall the column width 94 − 8; the 40-wide strip shrinks its
// knob to leave a 14-unit value column.
INSTANTIATE_TEST_SUITE_P (
    ReaperSizes, ReaperLayout,
    ::testing::Values (
        LayoutCase { "strip200x30", 200, 30, 0, 1.0f, 20, 62, true, true, false, false, false },
        LayoutCase { "tall100x200", 100, 200, 2, 1.0f, 86, 86, true, true, true, false, true },
        LayoutCase { "wide300x100", 300, 100, 1, 1.225f, (94.0f / 1.225f - 6.0f) * 1.225f, 62 * 1.225f, true, true, true, false, true },
        LayoutCase { "wide400x90", 400, 90, 1, 1.3125f, 58 * 1.3125f, 62 * 1.3125f, true, true, true, false, true },
        LayoutCase { "strip40x30", 40, 30, 0, 1.0f, 12, 14, false, false, false, true, false }),
    [] (const auto& row) { return std::string (row.param.what); });

// Worked strip: the inner area is 194 × 24 from (3, 3). The 20-unit knob is 24 − 4 and sits 3
// further in at (6, 5). Label and value stack as two 11-unit rows, from y 4 to y 26, beside it at
// x 28.
TEST (ReaperLayoutDetails, StripPlacesTextColumnThenNamelessBars)
{
    const auto parts = ReaperEmbed::partsFor ({ 0, 0, 200, 30 });
    EXPECT_EQ (parts.knob, Rectangle<float> (6, 5, 20, 20));
    EXPECT_EQ (parts.label, Rectangle<float> (28, 4, 62, 11));
    EXPECT_EQ (parts.value, Rectangle<float> (28, 15, 62, 11));
    // Bar area from 28 + 62 + 6 = 96, 60 wide: three 20-wide columns with
    // 6-wide bars in their middles.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (parts.bars[i], Rectangle<float> (96.0f + 20.0f * (float) i + 7.0f, 6, 6, 18)) << i;
    // narrowBars and stacked are layout flags read by the painter; the strip has thin bars and
    // places the texts beside the knob.
    EXPECT_TRUE (parts.narrowBars);
    EXPECT_FALSE (parts.stacked);
}

// Worked tall panel: the column is 94 − 8 = 86 wide, starting at x 7. The rows run label 7..18,
// knob 18..104 and value 104..117, so the bar area begins 4 lower at y 121.
TEST (ReaperLayoutDetails, TallStacksLabelKnobValueAndNamedBars)
{
    const auto parts = ReaperEmbed::partsFor ({ 0, 0, 100, 200 });
    EXPECT_TRUE (parts.stacked);
    EXPECT_EQ (parts.label, Rectangle<float> (7, 7, 86, 11));
    EXPECT_EQ (parts.knob, Rectangle<float> (7, 18, 86, 86));
    EXPECT_EQ (parts.value, Rectangle<float> (7, 104, 86, 13));
    // Bar area 4 below the value, its height limited to 60, names at its foot.
    EXPECT_NEAR (parts.barLabels[0].getY(), 121.0f + 60.0f - 10.0f, 1e-4f);
    // The bars end one unit above their names: 171 − 1 = 170.
    EXPECT_NEAR (parts.bars[2].getBottom(), 121.0f + 60.0f - 10.0f - 1.0f, 1e-4f);
    EXPECT_TRUE (parts.narrowBars);
}

// The design size is an inner area of 240 × 64, which gives scale 1; twice that gives 2. The
// 3-unit border does not grow with the scale.
TEST (ReaperLayoutDetails, ZoomEnlargesAboutTheInnerCorner)
{
    const auto design = ReaperEmbed::partsFor ({ 0, 0, 3 + 240 + 3, 3 + 64 + 3 });
    EXPECT_EQ (design.scale, 1.0f);
    const auto big = ReaperEmbed::partsFor ({ 0, 0, 3 + 480 + 3, 3 + 128 + 3 });
    EXPECT_EQ (big.scale, 2.0f);
    // Enlarges about the inner corner (3, 3), not the origin: a design x of 10 becomes 3 + (10 −
    // 3) × 2 = 17, and every width doubles.
    const auto enlarged = [] (Rectangle<float> r) { return Rectangle<float> (3 + (r.getX() - 3) * 2, 3 + (r.getY() - 3) * 2, r.getWidth() * 2, r.getHeight() * 2); };
    EXPECT_EQ (big.knob, enlarged (design.knob));
    EXPECT_EQ (big.value, enlarged (design.value));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (big.barLabels[i], enlarged (design.barLabels[i])) << i;
}

// controls lists the clickable areas for a given panel size. Only the MIX knob is one, and it
// follows the knob through every layout.
TEST (ReaperLayoutDetails, TheKnobIsTheOnlyControl)
{
    // A real processor is needed so the control's parameter pointer can be compared with the one
    // in its apvts.
    TolvexAudioProcessor processor;
    ReaperEmbed embed ("Tolvex", &processor);
    for (const auto& bounds : { Rectangle<float> (0, 0, 200, 30), Rectangle<float> (0, 0, 100, 200), Rectangle<float> (0, 0, 400, 90) })
    {
        const auto controls = embed.controls (bounds);
        ASSERT_EQ (controls.size(), 1u);
        EXPECT_EQ (controls[0].area, ReaperEmbed::partsFor (bounds).knob);
        EXPECT_EQ (controls[0].param, processor.apvts.getParameter (pid::mezcla));
        // One wheel notch moves MIX by 1 unit, or by 0.1 when the fine modifier is held.
        EXPECT_EQ (controls[0].wheelStep, 1.0f);
        EXPECT_EQ (controls[0].fineWheelStep, 0.1f);
    }
}

// ---------------------------------------------------------------------------
// Band activity and texts

class ReaperEmbedTest : public uitest::HomeTest
{
protected:
    void SetUp() override
    {
        // Starts each test from the factory theme and remembers the language, because both are
        // global and other tests change them.
        ui::applyFactory();
        wasEnglish = ui::langEn();
    }
    void TearDown() override
    {
        ui::setLangEn (wasEnglish);
        // Reapplies the factory theme after tests that installed another palette.
        ui::applyFactory();
    }

    // Takes the value in the parameter's own units (dB, percent) and converts it to the 0..1 range
    // before notifying, so listeners see what a host edit would produce.
    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Every band driven at 12 dB with MIX full and a −6 dBFS level.
    void allBandsWorking()
    {
        set (pid::mezcla, 100.0f);
        for (int b = 0; b < 3; ++b)
        {
            set (pid::band (b, "calor"), 12.0f);
            // bandLevel holds a linear peak gain in an atomic, as the audio side would store it;
            // 0.5 is the −6 dBFS of the comment above.
            processor.bandLevel[(size_t) b].store (0.5f);
        }
    }

    TolvexAudioProcessor processor;
    // Declared after processor because it takes its address; reversing the two members would hand
    // the panel an unbuilt processor.
    fakereaper::Embed embed { "Tolvex", &processor };
    // Restored by TearDown; its initial value is overwritten in SetUp.
    bool wasEnglish = true;
};

// bandWork must be exactly 0 when a band's drive is 0 dB, when MIX is 0 or when bypass is on,
// whatever level the band reports.
TEST_F (ReaperEmbedTest, BandsRestWhenBypassedMutedOrCold)
{
    allBandsWorking();
    for (int b = 0; b < 3; ++b)
        EXPECT_GT (embed.bandWork (b), 0.0f) << b;

    // Silencing the mid band's drive must leave the other bands working.
    set (pid::band (1, "calor"), 0.0f);
    EXPECT_EQ (embed.bandWork (1), 0.0f);
    EXPECT_GT (embed.bandWork (0), 0.0f);

    set (pid::mezcla, 0.0f);
    EXPECT_EQ (embed.bandWork (0), 0.0f);

    // MIX comes back first, so the final zeros come from bypass alone.
    set (pid::mezcla, 100.0f);
    set (pid::bypass, 1.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (embed.bandWork (b), 0.0f) << b;
}

TEST_F (ReaperEmbedTest, PresenceRisesFromMinusSixtyToMinusFortyDbfs)
{
    allBandsWorking();
    const auto workAt = [&] (float db)
    {
        // decibelsToGain returns 0 at or below the −200 dB floor, so every call stores a plain
        // gain.
        processor.bandLevel[0].store (juce::Decibels::decibelsToGain (db, -200.0f));
        return embed.bandWork (0);
    };
    // With FUNDIR at 0 the curve's bend does not depend on the level: what
    // changes is the presence alone.
    const float full = workAt (-20.0f);
    ASSERT_GT (full, 0.0f);
    EXPECT_NEAR (workAt (-40.0f), full, 1e-6f);
    // Presence rises linearly in dB between −60 and −40: at −50 it is (−50 + 60) / 20 = 0.5 of the
    // full value.
    EXPECT_NEAR (workAt (-50.0f), full * 0.5f, 1e-5f);
    // Just below −60 the band already counts as silent, and a zero gain must not produce a NaN.
    EXPECT_EQ (workAt (-60.5f), 0.0f);
    EXPECT_EQ (workAt (-120.0f), 0.0f);
    processor.bandLevel[0].store (0.0f);
    EXPECT_EQ (embed.bandWork (0), 0.0f);
}

// Rebuilds bandWork by hand for the low band at 12 dB. Par, hardness and type are set to 0 so only
// the curve's bend and MIX enter the expected value.
TEST_F (ReaperEmbedTest, AddShareIsTheCurvesBendAtHalfScale)
{
    allBandsWorking();
    set (pid::mezcla, 50.0f);
    // The bend of a ±0.5 signal through the low band's curve at 12 dB.
    const double k = (std::pow (10.0, 12.0 / 20.0) - 1.0) * 0.25;
    const auto f = [&] (double x) { return tx::Shaper::curve (x, k, 0.0, 0.0, 0); };
    set (pid::band (0, "par"), 0.0f);
    set (pid::dureza, 0.0f);
    set (pid::band (0, "tipo"), 0.0f);
    // u adds how far the curve moves −0.5 and +0.5 away from themselves; a straight curve would
    // give 0.
    const double u = std::abs (f (-0.5) + 0.5) + std::abs (f (0.5) - 0.5);
    // The bend is doubled, clipped at 1 and square-rooted; the trailing 0.5 matches MIX at 50 %.
    EXPECT_NEAR (embed.bandWork (0), std::sqrt (std::min (2.0 * u, 1.0)) * 0.5, 1e-5);

    // All MELT: the bend at the band's level takes over.
    set (pid::band (0, "fundir"), 100.0f);
    const double d = 0.5;
    // With the band level at 0.5 the bend is measured at ±0.5 as well, and dividing by 2d = 1
    // leaves v equal to u, so full MELT gives the same value here.
    const double v = (std::abs (f (-d) + d) + std::abs (f (d) - d)) / (2.0 * d);
    EXPECT_NEAR (embed.bandWork (0), std::sqrt (std::min (2.0 * v, 1.0)) * 0.5, 1e-5);
}

// Rounds to the nearest whole percent with halves going up: 0.5 gives 1 and 2.5 gives 3, while
// 0.49 gives 0. Compact text drops the " %".
TEST_F (ReaperEmbedTest, ValueTextIsAWholePercentage)
{
    struct Case
    {
        float mix;
        bool compact;
        const char* expected;
    };
    for (const auto& c : { Case { 0.05f, false, "0 %" }, Case { 0.0f, false, "0 %" }, Case { 0.49f, true, "0" },
                           Case { 0.5f, false, "1 %" }, Case { 2.5f, false, "3 %" }, Case { 42.4f, true, "42" }, Case { 99.6f, false, "100 %" } })
        EXPECT_EQ (ReaperEmbed::valueText (c.mix, c.compact), c.expected) << c.mix;
}

TEST_F (ReaperEmbedTest, FirstPaintInAFreshProcessAppliesTheStoredTheme)
{
    // An all-black palette is installed first, so a paint that failed to apply the stored theme
    // would leave black pixels.
    fam::tema::Colores black;
    black.fill (juce::Colours::black);
    ui::applyColores (black);
    // A generation of 0 is how the panel sees a fresh process where no theme has been applied yet.
    const int before = ui::themeGen.exchange (0);

    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    embed.draw (g, { 0, 0, 200, 30 });
    EXPECT_GT (ui::themeGen.load(), 0);
    // Pixel (100, 2) lies in the background near the top edge, which must carry the factory
    // palette's first colour.
    EXPECT_TRUE (uitest::near (image.getPixelAt (100, 2), fam::tema::factory()[0]));
    // Leaves the generation above every earlier value, so any cache keyed on it sees a change
    // after this test.
    ui::themeGen.store (std::max (before, ui::themeGen.load()) + 1);
}

// ---------------------------------------------------------------------------
// Pictures

// Language, theme (the factory's dark one or the light "claro") and scale.
struct Look
{
    bool english, light;
    int scale;
};

// All 2 × 2 × 2 = 8 combinations, dark theme first, then English before Spanish, then scale 1
// before 2.
std::vector<Look> everyLook()
{
    std::vector<Look> looks;
    for (const bool light : { false, true })
        for (const bool english : { true, false })
            for (const int scale : { 1, 2 })
                looks.push_back ({ english, light, scale });
    return looks;
}

// Paints the panel through REAPER's paint message into a bitmap of the size
// times the scale, writes the picture and returns it.
juce::Image paintPanel (reaper::IReaperUIEmbedInterface& face, int width, int height, int scale, const juce::String& name)
{
    // Row span equals the pixel width, so there is no padding. The scaling reply is 256 × scale,
    // where 256 stands for scale 1.
    fakereaper::Bitmap bitmap (width * scale, height * scale, width * scale, false, 256 * scale);
    fakereaper::DrawInfo info;
    // The draw-info record carries the view size in pixels, the same as the bitmap.
    info.view (width * scale, height * scale);
    // A paint message answers 1 when it drew.
    EXPECT_EQ (face.embed_message (reaper::msg::paint, bitmap.handle(), info.handle()), 1);
    auto image = bitmap.toImage();
    uitest::savePng (image, name);
    return image;
}

TEST_F (ReaperEmbedTest, SnapshotsAtEveryLayoutSize)
{
    // MIX at 73 %; the low band hard at work, the mid band lightly, the high
    // band driven but silent.
    set (pid::mezcla, 73.0f);
    // Band values are set before any picture so the asserts below can confirm the intended
    // ordering of band work.
    set (pid::band (0, "calor"), 18.0f);
    set (pid::band (0, "fundir"), 60.0f);
    set (pid::band (1, "calor"), 4.0f);
    set (pid::band (2, "calor"), 12.0f);
    processor.bandLevel[0].store (0.6f);
    processor.bandLevel[1].store (0.02f);
    processor.bandLevel[2].store (0.0f);
    ASSERT_GT (embed.bandWork (0), embed.bandWork (1));
    ASSERT_GT (embed.bandWork (1), 0.002f);
    ASSERT_EQ (embed.bandWork (2), 0.0f);

    // Reaches the panel the way REAPER does, through the edit controller's interface query.
    auto* face = fakereaper::interfaceOf (embed);
    ASSERT_NE (face, nullptr);
    const std::pair<int, int> sizes[] { { 200, 30 }, { 100, 200 }, { 300, 100 }, { 400, 90 }, { 40, 30 } };
    for (const auto& look : everyLook())
    {
        // kTemasFamilia[5] is the light "claro" theme named in Look's comment.
        if (look.light)
            ui::applyColores (fam::tema::kTemasFamilia[5].colores());
        else
            ui::applyFactory();
        // Bumped after each switch, as ThemeChangeRecoloursTheNextPaint does, so the panel sees a
        // new theme generation.
        ui::themeGen.fetch_add (1);
        ui::setLangEn (look.english);
        const int scale = look.scale;

        for (const auto& [w, h] : sizes)
        {
            const auto name = "reaper-" + juce::String (w) + "x" + juce::String (h) + "-x" + juce::String (scale)
                              + (look.english ? "-en" : "-es") + (look.light ? "-claro" : "-dark");
            const auto image = paintPanel (*face, w, h, scale, name);
            const auto parts = ReaperEmbed::partsFor ({ 0, 0, (float) w, (float) h });
            // Maps a point in logical units to its bitmap pixel by multiplying by the scale and
            // truncating.
            const auto pixel = [&] (juce::Point<float> p) { return image.getPixelAt ((int) (p.x * (float) scale), (int) (p.y * (float) scale)); };

            // Background inside the border, the knob's body at its centre.
            EXPECT_TRUE (uitest::near (pixel ({ (float) w / 2.0f, 2.0f }), ui::bg)) << name;
            // ui::bg and ui::panel2 are read after the switch, so they hold the colours of the
            // current look.
            EXPECT_TRUE (uitest::near (pixel (parts.knob.getCentre()), ui::panel2)) << name;
            // The low band's bar is filled at its foot, the silent high one not.
            if (shown (parts.bars[0]))
            {
                // Samples one unit above a bar's bottom edge, inside the fill that grows from the
                // foot.
                const auto foot = [&] (size_t i) { return pixel ({ parts.bars[i].getCentreX(), parts.bars[i].getBottom() - 1.0f }); };
                EXPECT_TRUE (uitest::near (foot (0), ui::band[0], 12)) << name;
                // The wide tolerance of 40 makes this check demand a clearly different colour, not
                // just a slight miss.
                EXPECT_FALSE (uitest::near (foot (2), ui::band[2], 40)) << name;
            }
        }
    }
}
} // namespace
