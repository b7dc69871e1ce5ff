/*
 * Exercises SpectrumView against a real TolvexAudioProcessor: plot geometry, which band-edge
 * handle lies under the pointer, how drags and typed frequencies move the five edges, and how
 * painting and partial repaints look. The fixture builds the processor, look-and-feel and a
 * 1000×300 view, and every test reads and writes edges through the processor's parameter tree by
 * index into kEdges. Table-driven suites (HitTest, Drag, CurveMoves) feed their cases through
 * GetParam. GestureCounter, attached as a processor listener, counts gesture begins and ends per
 * parameter index.
 */
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "RepaintRecorder.h"
#include "SpectrumView.h"
#include "Texts.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
using uitest::dragThrough;
using uitest::mouseEvent;

// The position in this array is the edge number used by edge(), setEdge() and the single-edge
// results of handleAt(), 0 to 4 from the lowest frequency up.
const juce::String* const kEdges[5] { &pid::xlow, &pid::midFrom, &pid::midTo, &pid::xhigh, &pid::hiTo };

// Counts the host gestures each parameter gets.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    // Keyed by parameter index, not edge number; reading an unseen index through operator[]
    // inserts and yields 0, so a missing gesture shows up as a count of 0.
    std::map<int, int> begins, ends;
};

class SpectrumViewTest : public ::testing::Test
{
protected:
    // Colours are applied to the look-and-feel before it is set on the view; the 1000×300 size
    // fixes the plot rectangle that PlotGeometry checks.
    void SetUp() override
    {
        ui::applyFactory();
        laf.applyColours();
        view.setLookAndFeel (&laf);
        view.setSize (1000, 300);
    }
    // Detaches the look-and-feel so the view keeps no pointer to laf at teardown.
    void TearDown() override { view.setLookAndFeel (nullptr); }

    // The raw value is in Hz, not normalised, so it compares directly with the frequencies in the
    // tables.
    float edge (int i) { return processor.apvts.getRawParameterValue (*kEdges[i])->load(); }

    void setEdge (int i, float hz)
    {
        auto* p = processor.apvts.getParameter (*kEdges[i]);
        // Converts Hz to the normalised 0–1 value first; the notifying call makes the change reach
        // listeners and the view as a host edit would.
        p->setValueNotifyingHost (p->convertTo0to1 (hz));
    }

    void setEdges (std::array<float, 5> hz)
    {
        for (int i = 0; i < 5; ++i)
            setEdge (i, hz[(size_t) i]);
    }

    // Only x decides the handle; 150 is simply the vertical middle of the 300 px view.
    juce::Point<float> at (double hz) const { return { view.xOf (hz), 150.0f }; }

    TolvexAudioProcessor processor;
    TolvexLookAndFeel laf;
    // Declared after processor, so the processor is built first and outlives the view that refers
    // to it.
    SpectrumView view { processor };
};

TEST_F (SpectrumViewTest, PlotGeometry)
{
    // The plot spans x 32 to 990 and y 26 to 282, so xOf puts 20 Hz and 20 kHz on its left and
    // right edges, and yOf puts +6 dB on its top and −84 dB on its bottom.
    EXPECT_EQ (view.plot(), juce::Rectangle<float> (32.0f, 26.0f, 958.0f, 256.0f));
    EXPECT_FLOAT_EQ (view.xOf (20.0), 32.0f);
    EXPECT_FLOAT_EQ (view.xOf (20000.0), 990.0f);
    EXPECT_FLOAT_EQ (view.yOf (6.0), 26.0f);
    EXPECT_FLOAT_EQ (view.yOf (-84.0), 282.0f);
    // Levels below the floor clamp to the bottom edge rather than leaving the plot; silentSpectrum
    // relies on this.
    EXPECT_FLOAT_EQ (view.yOf (-200.0), 282.0f);
}

struct HitCase
{
    const char* name;
    double hz;     // where the pointer is, as a frequency...
    float offset;  // ...plus this many pixels
    bool shift;
    // Either an edge number 0–4 or one of SpectrumView's kNone, kLowPair and kHighPair.
    int expected;
};

class HitTest : public SpectrumViewTest, public ::testing::WithParamInterface<HitCase>
{
};

// Default edges: low and mid joined at 180 Hz, mid and high at 3200 Hz, the
// high band up to 20 kHz.
TEST_P (HitTest, NearestHandleWithinEightPixels)
{
    const auto& c = GetParam();
    // Shift splits a joined pair: just left of the 180 Hz joint picks edge 0, just right picks
    // edge 1. The table shows 8 px away is still in reach and 9 px on either side is not.
    EXPECT_EQ (view.handleAt (c.shift, view.xOf (c.hz) + c.offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Table, HitTest,
    ::testing::Values (HitCase { "joined_low_pair", 180.0, 0.0f, false, SpectrumView::kLowPair },
                       HitCase { "joined_pair_8px_away", 180.0, 8.0f, false, SpectrumView::kLowPair },
                       HitCase { "9px_away", 180.0, 9.0f, false, SpectrumView::kNone },
                       HitCase { "9px_left", 180.0, -9.0f, false, SpectrumView::kNone },
                       HitCase { "shift_left_of_joint", 180.0, -2.0f, true, 0 },
                       HitCase { "shift_right_of_joint", 180.0, 2.0f, true, 1 },
                       HitCase { "joined_high_pair", 3200.0, -3.0f, false, SpectrumView::kHighPair },
                       HitCase { "shift_right_of_high_joint", 3200.0, 3.0f, true, 3 },
                       HitCase { "top_edge", 20000.0, -1.0f, false, 4 },
                       HitCase { "nowhere", 1000.0, 0.0f, false, SpectrumView::kNone }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SpectrumViewTest, SeparatedEdgesAreSingleHandles)
{
    setEdges ({ 150.0f, 400.0f, 3000.0f, 3200.0f, 20000.0f });
    // Once the edges are apart, each is its own handle without shift.
    EXPECT_EQ (view.handleAt (false, view.xOf (150.0)), 0);
    EXPECT_EQ (view.handleAt (false, view.xOf (400.0)), 1);
    // Two edges 3000 and 3200 Hz are 8.9 px apart: the nearer wins.
    EXPECT_EQ (view.handleAt (false, view.xOf (3000.0) + 1.0f), 2);
    // With edges 8.9 px apart, a pointer 1 px from one edge is nearer to it than to its neighbour.
    EXPECT_EQ (view.handleAt (false, view.xOf (3200.0) - 1.0f), 3);
}

struct DragCase
{
    const char* name;
    std::array<float, 5> start;
    double fromHz;
    float fromOffset;
    double toHz;
    // Modifier flags held during the drag; 0 for none.
    int keys;
    std::array<float, 5> expected;
};

class Drag : public SpectrumViewTest, public ::testing::WithParamInterface<DragCase>
{
};

// Each drag is one gesture on all five edges, whichever of them move.
TEST_P (Drag, MovesTheRightEdgesInOneGesture)
{
    const auto& c = GetParam();
    // Edges are set before the listener is attached, so these edits are not counted as gestures.
    setEdges (c.start);
    GestureCounter gestures;
    processor.addListener (&gestures);

    const auto from = at (c.fromHz).translated (c.fromOffset, 0.0f);
    // The path runs from the press point through a 3 px nudge to the target.
    dragThrough (view, { from, from.translated (3.0f, 0.0f), at (c.toHz) }, c.keys);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (edge (i), c.expected[(size_t) i], c.expected[(size_t) i] * 2.0e-3) << *kEdges[i];
    for (int i = 0; i < 5; ++i)
    {
        const int index = processor.apvts.getParameter (*kEdges[i])->getParameterIndex();
        // Every edge, moved or not, must get exactly one begin and one end.
        EXPECT_EQ (gestures.begins[index], 1) << *kEdges[i];
        EXPECT_EQ (gestures.ends[index], 1) << *kEdges[i];
    }
    processor.removeListener (&gestures);
}

INSTANTIATE_TEST_SUITE_P (
    Table, Drag,
    ::testing::Values (
        DragCase { "joint_moves_both", { 180, 180, 3200, 3200, 20000 }, 180.0, 0.0f, 300.0, 0, { 300, 300, 3200, 3200, 20000 } },
        DragCase { "shift_opens_a_gap", { 180, 180, 3200, 3200, 20000 }, 180.0, 2.0f, 300.0,
                   juce::ModifierKeys::shiftModifier, { 180, 300, 3200, 3200, 20000 } },
        DragCase { "snaps_within_three_percent", { 180, 400, 3200, 3200, 20000 }, 400.0, 0.0f, 185.0, 0,
                   { 180, 180, 3200, 3200, 20000 } },
        DragCase { "no_snap_beyond_three_percent", { 180, 400, 3200, 3200, 20000 }, 400.0, 0.0f, 190.0, 0,
                   { 180, 190, 3200, 3200, 20000 } },
        DragCase { "mid_top_pushes_mid_bottom_and_low_down", { 500, 500, 3200, 3200, 20000 }, 3200.0, -2.0f, 600.0,
                   juce::ModifierKeys::shiftModifier, { 300, 300, 600, 3200, 20000 } },
        DragCase { "high_bottom_pushes_high_top_up", { 180, 180, 3200, 3200, 5000 }, 3200.0, 3.0f, 8000.0,
                   juce::ModifierKeys::shiftModifier, { 180, 180, 3200, 8000, 10079.37 } },
        DragCase { "limited_to_the_parameter_range", { 180, 180, 3200, 3200, 20000 }, 180.0, 0.0f, 25.0, 0,
                   { 40, 40, 3200, 3200, 20000 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SpectrumViewTest, PressAwayFromEveryHandleDoesNothing)
{
    GestureCounter gestures;
    processor.addListener (&gestures);
    // The press is 9 px right of the joint, just outside the 8 px reach, so no gesture begins and
    // the edges keep their values.
    dragThrough (view, { at (180.0).translated (9.0f, 0.0f), at (1000.0) });
    EXPECT_TRUE (gestures.begins.empty());
    EXPECT_FLOAT_EQ (edge (0), 180.0f);
    EXPECT_FLOAT_EQ (edge (1), 180.0f);
    processor.removeListener (&gestures);
}

TEST_F (SpectrumViewTest, TypedFrequencyAfterDoubleClick)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto where = at (3200.0).translated (3.0f, 0.0f);
    // A shift double-click 3 px right of the high joint picks edge 3; the box shows its frequency
    // and is 80×20, centred on the edge's x, 3 px from the top.
    view.mouseDoubleClick (mouseEvent (view, where, shift, where, 2));
    auto& box = view.editBox();
    ASSERT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText(), "3.20k");
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> ((int) view.xOf (3200.0) - 40, 3, 80, 20));

    box.setText ("2k");
    // Typing 2 kHz puts edge 3 below the mid top at 3200 Hz, so edge 2 is expected to follow it
    // down.
    box.onReturnKey();
    EXPECT_FALSE (box.isVisible());
    EXPECT_NEAR (edge (3), 2000.0f, 0.5f);
    EXPECT_NEAR (edge (2), 2000.0f, 0.5f); // the mid top gives way

    for (const char* text : { "", "5k" })
    {
        view.mouseDoubleClick (mouseEvent (view, at (180.0), {}, at (180.0), 2));
        EXPECT_EQ (box.getText(), "180");
        box.setText (text);
        *text == '\0' ? box.onReturnKey() : box.onEscapeKey();
        EXPECT_FALSE (box.isVisible());
        EXPECT_FLOAT_EQ (edge (0), 180.0f);
    }
}

std::vector<juce::Point<float>> pinkishSpectrum()
{
    std::vector<juce::Point<float>> points;
    // Each step multiplies by the same ratio, so points are evenly spaced on the log axis; levels
    // fall 3 dB per octave from −30 dB at 1 kHz, with a ±6 dB sine ripple.
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.029302236643492)
        points.push_back ({ (float) hz, (float) (-30.0 - 3.0 * std::log2 (hz / 1000.0) + 6.0 * std::sin (hz / 300.0)) });
    return points;
}

TEST_F (SpectrumViewTest, PaintsBandsGapsAndHandles)
{
    view.setPoints (pinkishSpectrum());
    // Separating 150 from 400 Hz and 3000 from 4500 Hz leaves unprocessed gaps between the bands.
    setEdges ({ 150.0f, 400.0f, 3000.0f, 4500.0f, 14000.0f });
    view.mouseMove (mouseEvent (view, at (400.0), {}, at (400.0)));
    EXPECT_EQ (view.hoverHandle(), 1);
    auto image = uitest::snapshot (view, "spectrum_view_gaps");

    // The unprocessed gap between 150 and 400 Hz is not tinted; the mid band is.
    const int y = 200;
    // Row 50, above the curve, where only a band tint or the bare panel colour shows.
    const auto gapPixel = image.getPixelAt ((int) view.xOf (250.0), y - 150);
    const auto midPixel = image.getPixelAt ((int) view.xOf (1000.0), y - 150);
    EXPECT_EQ (gapPixel, ui::panel);
    EXPECT_NE (midPixel, ui::panel);

    // Soloing the mid band dims the low band's tint.
    auto* solo = processor.apvts.getParameter (pid::band (1, "solo"));
    const auto lowBefore = image.getPixelAt ((int) view.xOf (60.0), 40);
    solo->setValueNotifyingHost (1.0f);
    image = uitest::snapshot (view, "spectrum_view_mid_solo");
    const auto lowAfter = image.getPixelAt ((int) view.xOf (60.0), 40);
    // How close the red channel is to the panel's measures the tint: after soloing, the low band
    // must sit nearer the panel colour than before.
    EXPECT_LT (std::abs (lowAfter.getRed() - ui::panel.getRed()), std::abs (lowBefore.getRed() - ui::panel.getRed()));

    ui::applyColores (fam::tema::kTemasFamilia[5].colores());
    // The look-and-feel reads the new theme's colours only when applyColours is called again.
    laf.applyColours();
    solo->setValueNotifyingHost (0.0f);
    setEdges ({ 180.0f, 180.0f, 3200.0f, 3200.0f, 20000.0f });
    ui::setLangEn (false);
    uitest::snapshot (view, "spectrum_view_light_es");
    ui::setLangEn (true);
    // The English snapshot is taken at scale 2.
    uitest::snapshot (view, "spectrum_view_light_en", 2.0f);
}

// A spectrum as the analyser gives it: one point per display bin, the
// pinkish slope with jitter of the given depth (dB), or the silent floor.
std::vector<juce::Point<float>> jitteredSpectrum (unsigned seed, float depth, int bins = 240)
{
    // A fixed seed makes each spectrum reproducible from run to run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> jitter (-depth, depth);
    std::vector<juce::Point<float>> points;
    double hz = 20.0;
    for (int i = 0; i < bins; ++i, hz *= 1.029302236643492)
        points.push_back ({ (float) hz, (float) (-30.0 - 3.0 * std::log2 (hz / 1000.0)) + jitter (rng) });
    return points;
}

std::vector<juce::Point<float>> silentSpectrum()
{
    // Same bin frequencies, every level at −200 dB, which clamps to the plot's bottom edge.
    auto points = jitteredSpectrum (1, 0.0f);
    for (auto& p : points)
        p.y = -200.0f;
    return points;
}

// Returns y × width + x of the first mismatch, or −1 when the images match; both images are
// expected to have the same size.
int firstDifferentPixel (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return y * a.getWidth() + x;
    return -1;
}

struct CurveMove
{
    const char* name;
    std::vector<juce::Point<float>> from, to;
    bool narrow; // repaints well under the box the two curves' areas span
};

class CurveMoves : public SpectrumViewTest, public ::testing::WithParamInterface<float>
{
};

// A window that repaints only what the view asks for after the curve moved
// shows the same pixels as a full paint of the new curve, at display scales 1
// and 2; where the curve keeps its columns the areas hug the two curves.
TEST_P (CurveMoves, RepaintingWhatTheViewAsksForShowsTheNewCurve)
{
    const float scale = GetParam();
    const CurveMove moves[] {
        { "jitter", jitteredSpectrum (1, 6.0f), jitteredSpectrum (2, 6.0f), true },
        { "small jitter", jitteredSpectrum (3, 1.0f), jitteredSpectrum (4, 1.0f), true },
        { "to silence", jitteredSpectrum (5, 6.0f), silentSpectrum(), false },
        { "from silence", silentSpectrum(), jitteredSpectrum (6, 6.0f), false },
        { "fewer bins", jitteredSpectrum (7, 6.0f), jitteredSpectrum (8, 6.0f, 200), false },
    };
    RepaintRecorder recorder (view);
    for (const auto& move : moves)
    {
        view.setPoints (move.from);
        // This snapshot of the old curve plays the part of what a window already shows.
        auto shown = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
        // Cleared after the old curve is set, so only the areas dirtied by the move are recorded.
        recorder.clear();
        view.setPoints (move.to);
        const auto areas = recorder.dirty();
        // Repaints only the recorded areas over the old image; the result must equal a full paint.
        repaintAreas (view, shown, areas, scale);
        const auto full = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
        const int different = firstDifferentPixel (shown, full);
        EXPECT_EQ (different, -1) << move.name << ": first different pixel at (" << different % full.getWidth() << ", "
                                  << different / full.getWidth() << ")";

        const auto plot = view.plot();
        float top = plot.getBottom();
        for (const auto* curve : { &move.from, &move.to })
            for (const auto& p : *curve)
                top = std::min (top, view.yOf (p.y));
        // The box a coarse repaint would cover: the plot's width times the height from the highest
        // point of either curve down to the plot bottom.
        const double box = (double) plot.getWidth() * (plot.getBottom() - top);
        double repainted = 0.0;
        for (const auto& area : areas)
            repainted += (double) area.getWidth() * area.getHeight();
        // All dirty areas must stay inside the plot, rounded out to whole pixels.
        EXPECT_TRUE (plot.getSmallestIntegerContainer().contains (areas.getBounds())) << move.name;
        if (move.narrow)
        {
            // When bins keep their columns, the dirty areas must cover less than half of that box.
            EXPECT_LT (repainted, 0.5 * box) << move.name;
        }
    }
    uitest::savePng (view.createComponentSnapshot (view.getLocalBounds(), true, scale),
                     "spectrum_view_curve_x" + juce::String ((int) scale));
}

INSTANTIATE_TEST_SUITE_P (Scales, CurveMoves, ::testing::Values (1.0f, 2.0f));
} // namespace
