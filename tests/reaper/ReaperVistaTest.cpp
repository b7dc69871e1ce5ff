/*
 * Drives the panel as REAPER would, through the embedding interface that the edit controller hands
 * out. Messages carry a fakereaper bitmap and draw-info record, and cover interface queries,
 * reference counts, size hints, view counting, painting at several scales and row orders, and
 * optional repaints. Editing MIX is covered through press, drag, wheel and double click. Mouse
 * messages resolve against the layout of the last paint, so tests that need another layout paint
 * it first. GestureLog listens to MIX to check the begin, value and end events a host would hear.
 * The later sections test findSoleInstance over simulated tracks, the TrackFX_Show call made after
 * a click outside the knob, and the processor's single embedding object.
 */
#include "ReaperFakes.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Texts.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using juce::Point;
using juce::Rectangle;
using Bitmap = fakereaper::Bitmap;

// The reply every handled mouse message is expected to return; tests compare it only as a value.
constexpr std::intptr_t kHandledRedraw = 0x1000001;

// What the host hears of one parameter: "begin", "end" and each value set.
class GestureLog : public juce::AudioProcessorParameter::Listener
{
public:
    // Registers in the constructor and unregisters in the destructor, so a log must not outlive
    // its parameter (Recorder below is built for that case).
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    // value arrives normalised to 0..1, not in percent.
    void parameterValueChanged (int, float value) override
    {
        events.push_back ("value");
        values.push_back (value);
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;
    std::vector<float> values;

private:
    juce::AudioProcessorParameter& parameter;
};

// One plug-in instance with its panel, seen through the interface REAPER gets.
// The view is a 200 × 30 strip at scale 1 unless a test paints another one:
// the MIX knob is the square (6, 5, 20, 20).
class ReaperVistaTest : public uitest::HomeTest
{
protected:
    // A theme is applied and its generation bumped here, so no test in this fixture sees the
    // first-paint theme path. MIX starts at 20 %, which is 0.2 normalised on its 0..100 range.
    void SetUp() override
    {
        // A theme applied already, as by an open editor or an earlier paint.
        ui::applyFactory();
        ui::themeGen.fetch_add (1);
        wasEnglish = ui::langEn();
        ui::setLangEn (true);
        setMix (20.0f);
    }
    // Only the language is restored; tests that install another palette put the factory one back
    // themselves.
    void TearDown() override { ui::setLangEn (wasEnglish); }

    void setMix (float percent) { mix.setValueNotifyingHost (mix.convertTo0to1 (percent)); }
    float mixPercent() const { return mix.convertFrom0to1 (mix.getValue()); }

    // parm2 and parm3 travel as pointer-sized integers, the way REAPER passes bitmaps and records.
    std::intptr_t send (int msg, std::intptr_t parm2 = 0, std::intptr_t parm3 = 0)
    {
        return reaperUi->embed_message (msg, parm2, parm3);
    }

    // Each message gets a fresh record carrying the fixture's current view size, so the panel lays
    // out the same view the test last painted.
    fakereaper::DrawInfo infoAt (Point<int> pixel, int wheel = 0, int flags = 0) const
    {
        fakereaper::DrawInfo info;
        info.view (viewWidth, viewHeight).mouse (pixel.x, pixel.y).wheel (wheel).flags (flags);
        return info;
    }

    // Mouse messages carry no bitmap, so parm2 is 0 and the record goes in parm3.
    std::intptr_t mouse (int msg, Point<int> pixel, int wheel = 0)
    {
        const auto info = infoAt (pixel, wheel);
        return send (msg, 0, info.handle());
    }

    // An optional paint sets kPaintOptional, which lets the panel decline when nothing has
    // changed.
    std::intptr_t paint (Bitmap& bitmap, bool optional = false)
    {
        const auto info = infoAt ({}, 0, optional ? reaper::kPaintOptional : 0);
        return send (reaper::msg::paint, bitmap.handle(), info.handle());
    }

    // A view of that size painted once at scale 1, so presses land on its layout.
    void showView (int width, int height)
    {
        viewWidth = width;
        viewHeight = height;
        // The row span equals the width and the scaling reply is left at its default of 1.
        Bitmap bitmap (width, height, width);
        ASSERT_EQ (paint (bitmap), 1);
    }

    TolvexAudioProcessor processor;
    fakereaper::Embed embed { "Tolvex", &processor };
    // Initialised after processor and embed, in declaration order; it relies on embed already
    // being built.
    reaper::IReaperUIEmbedInterface* reaperUi = fakereaper::interfaceOf (embed);
    juce::RangedAudioParameter& mix = *processor.apvts.getParameter (pid::mezcla);
    int viewWidth = 200, viewHeight = 30;
    bool wasEnglish = true;

    // The centre of the strip's knob square (6, 5, 20, 20): 6 + 10 and 5 + 10.
    static constexpr Point<int> kKnob { 16, 15 };
    // Lies in the strip's bar area (x 96 to 156), off the knob, where a press opens the plug-in's
    // window instead of dragging.
    static constexpr Point<int> kOutside { 150, 15 };
};

// ---------------------------------------------------------------------------
// Interfaces and messages

TEST_F (ReaperVistaTest, EditControllerAnswersOnlyTheEmbeddingInterface)
{
    ASSERT_NE (reaperUi, nullptr);

    const unsigned char funknown[16] { 0, 0, 0, 0, 0, 0, 0, 0, 0xc0, 0, 0, 0, 0, 0, 0, 0x46 };
    const unsigned char zero[16] {};
    // Each foreign identifier must be refused both by the controller and by the interface's own
    // queryInterface.
    for (const auto* other : { funknown, zero, fakereaper::kHostIid })
    {
        // obj is preset to something non-null so the test proves a refusal clears it.
        void* obj = &embed;
        EXPECT_EQ (embed.queryIEditController (reinterpret_cast<const char*> (other), &obj), -1);
        EXPECT_EQ (obj, nullptr);
        obj = &embed;
        EXPECT_EQ (reaperUi->queryInterface (reinterpret_cast<const char*> (other), &obj), -1);
        EXPECT_EQ (obj, nullptr);
    }

    void* again = nullptr;
    // Asking the interface for its own identifier returns 0 and the same pointer.
    EXPECT_EQ (reaperUi->queryInterface (fakereaper::iid (fakereaper::kEmbedIid), &again), 0);
    EXPECT_EQ (again, reaperUi);
}

TEST_F (ReaperVistaTest, ReferenceCountIsBookkeepingOnly)
{
    // 1 at the start, one more for the controller's answer.
    EXPECT_EQ (reaperUi->addRef(), 3u);
    EXPECT_EQ (reaperUi->release(), 2u);
    EXPECT_EQ (reaperUi->release(), 1u);
    // Dropping to 0 destroys nothing: the interface belongs to the panel, not to its count.
    EXPECT_EQ (reaperUi->release(), 0u);
    // Still alive and answering: it lives as long as the panel.
    EXPECT_EQ (send (reaper::msg::isSupported), 1);
}

// None of these messages may start a gesture or a drag. Messages without a draw-info record are
// declined with 0, and a press outside the knob answers as handled but has no host to act on here.
TEST_F (ReaperVistaTest, MessageTable)
{
    struct Case
    {
        const char* what;
        int msg;
        bool withInfo;
        Point<int> at;
        int wheel;
        std::intptr_t expected;
    };
    const Case cases[] {
        { "is supported", 0, false, {}, 0, 1 },
        { "view created", 1, false, {}, 0, 0 },
        { "view destroyed", 2, false, {}, 0, 0 },
        { "paint without bitmap", 15, false, {}, 0, 0 },
        { "size hints without record", 36, false, {}, 0, 0 },
        { "set cursor", 32, true, kKnob, 0, 0 },
        { "right button down", 516, true, kKnob, 0, 0 },
        { "right button up", 517, true, kKnob, 0, 0 },
        { "move without a drag", 512, true, kKnob, 0, 0 },
        { "button up without a drag", 514, true, kKnob, 0, 0 },
        { "double click outside the knob", 515, true, kOutside, 0, 0 },
        { "wheel of no notch", 522, true, kKnob, 0, 0 },
        { "wheel outside the knob", 522, true, kOutside, 120, 0 },
        { "press outside the knob", 513, true, kOutside, 0, kHandledRedraw },
        { "move without info", 512, false, {}, 0, 0 },
        { "press without info", 513, false, {}, 0, 0 },
        { "button up without info", 514, false, {}, 0, 0 },
        { "double click without info", 515, false, {}, 0, 0 },
        { "wheel without info", 522, false, {}, 120, 0 },
    };
    GestureLog log (mix);
    for (const auto& c : cases)
    {
        const auto info = infoAt (c.at, c.wheel);
        // A record is built for every case but handed over only when withInfo is set; otherwise
        // parm3 is 0.
        EXPECT_EQ (send (c.msg, 0, c.withInfo ? info.handle() : 0), c.expected) << c.what;
    }
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (embed.draggedParameter(), nullptr);
}

TEST_F (ReaperVistaTest, SizeHintsAtTheirByteOffsets)
{
    std::array<unsigned char, sizeof (reaper::SizeHints)> bytes;
    bytes.fill (0xab);
    // Filled with 0xab first, so any byte the panel leaves alone can be told from one it wrote.
    EXPECT_EQ (send (reaper::msg::sizeHints, 0, (std::intptr_t) bytes.data()), 1);

    const auto int32At = [&] (size_t offset)
    {
        std::int32_t value;
        std::memcpy (&value, bytes.data() + offset, 4);
        return value;
    };
    // The aspects are 16.16 fixed point: 0x30000 is 3.0 and 0x8000 is 0.5.
    EXPECT_EQ (int32At (0), 0x30000); // preferred aspect 3.0
    EXPECT_EQ (int32At (4), 0x8000);  // minimum aspect 0.5
    EXPECT_EQ (int32At (24), 40);     // minimum width
    EXPECT_EQ (int32At (28), 20);     // minimum height
    EXPECT_EQ (int32At (32), 400);    // maximum width
    EXPECT_EQ (int32At (36), 200);    // maximum height
    // Bytes 8 to 23 are reserved and must keep the filler.
    for (size_t i = 8; i < 24; ++i)
        EXPECT_EQ (bytes[i], 0xab) << "reserved byte " << i << " written";
}

TEST_F (ReaperVistaTest, ViewsAreCountedAndNeverBelowZero)
{
    // Two creates and three destroys: the third destroy finds no view left and reports nothing, so
    // the count never goes below zero.
    for (const int msg : { 1, 1, 2, 2, 2 })
        send (msg);
    EXPECT_EQ (embed.viewDeltas, (std::vector<int> { +1, +1, -1, -1 }));
}

// ---------------------------------------------------------------------------
// Painting

TEST_F (ReaperVistaTest, ScaleTwoLaysOutHalfTheSizeAndHalvesTheMouse)
{
    viewWidth = 200;
    viewHeight = 100;
    // 200 × 100 pixels with a scaling reply of 512 lay out as a 100 × 50 logical panel.
    Bitmap bitmap (200, 100, 200, false, 512);
    ASSERT_EQ (paint (bitmap), 1);
    // The panel asks the bitmap for its scaling once in the paint and calls no other extension.
    EXPECT_EQ (bitmap.extendedCalls, (std::vector<int> { 0x2003 }));
    ASSERT_EQ (embed.drawn.size(), 1u);
    EXPECT_EQ (embed.drawn[0], Rectangle<float> (0, 0, 100, 50));

    // The knob's body centre, found in logical units, lies at twice that in pixels.
    const auto knob = ReaperEmbed::partsFor ({ 0, 0, 100, 50 }).knob;
    // Logical coordinates are doubled to find the pixel on the scale-2 bitmap.
    const auto centre = knob.getCentre() * 2.0f;
    EXPECT_TRUE (uitest::near (bitmap.colourAt ((int) centre.x, (int) centre.y), ui::panel2));

    // Pixel (80, 80) is (40, 40) on the knob; read unscaled it would miss the panel.
    ASSERT_TRUE (knob.contains (40.0f, 40.0f));
    GestureLog log (mix);
    // The press is matched against the scale-2 layout, so it grabs MIX and opens its gesture.
    EXPECT_EQ (mouse (reaper::msg::buttonDown, { 80, 80 }), kHandledRedraw);
    EXPECT_EQ (embed.draggedParameter(), &mix);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin" }));

    // 100 pixels at scale 2 are 50 logical units: a quarter of the range.
    mouse (reaper::msg::mouseMove, { 80, -20 });
    // From 0.2 plus the quarter: the drag keeps tracking even when the pointer leaves the view at
    // y −20.
    EXPECT_NEAR (mix.getValue(), 0.2f + 0.25f, 1e-5f);
}

TEST_F (ReaperVistaTest, ScalingBelowOneOrUnknownPaintsAtOne)
{
    // A zero, negative or below-one reply (128 is half of 256) leaves the logical size equal to
    // the pixel size, as the plain 256 does.
    for (const std::intptr_t scaling : { 0, -256, 128, 256 })
    {
        embed.drawn.clear();
        Bitmap bitmap (120, 60, 120, false, scaling);
        ASSERT_EQ (paint (bitmap), 1);
        EXPECT_EQ (embed.drawn.at (0), Rectangle<float> (0, 0, 120, 60)) << "scaling " << scaling;
    }
}

TEST_F (ReaperVistaTest, PixelsArriveAsDrawnInEveryRowOrder)
{
    // The picture drawn straight into an image at scale 2.
    juce::Image expected (juce::Image::ARGB, 300, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        embed.draw (g, { 0, 0, 150, 50 });
    }
    const juce::Image::BitmapData rows (expected, juce::Image::BitmapData::readOnly);

    struct Case
    {
        bool flipped;
        int span;
    };
    // A span of 317 leaves 17 padding pixels at the end of each row; flipped bitmaps store the top
    // row last.
    for (const auto c : { Case { false, 300 }, Case { true, 300 }, Case { false, 317 }, Case { true, 317 } })
    {
        Bitmap bitmap (300, 100, c.span, c.flipped, 512);
        ASSERT_EQ (paint (bitmap), 1);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
        {
            // Maps picture row y to the bitmap row that holds it.
            const int row = c.flipped ? 99 - y : y;
            differing += std::memcmp (&bitmap.pixels[(size_t) (row * c.span)], rows.getLinePointer (y), 300 * 4) != 0 ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << "flipped " << c.flipped << ", span " << c.span;
        // Padding and the guard zone after the last row must keep kUntouched.
        EXPECT_EQ (bitmap.writtenOutside(), 0) << "flipped " << c.flipped << ", span " << c.span;
    }
}

// Every unusable bitmap gets the reply 0 with no pixel written, including rows too short for the
// width and sides beyond kMaxPaintSide.
TEST_F (ReaperVistaTest, UnusableBitmapsAreDeclinedUntouched)
{
    struct Case
    {
        const char* what;
        int width, height, span;
        bool withBits;
    };
    const Case cases[] {
        { "no width", 0, 30, 200, true },
        { "no height", 200, 0, 200, true },
        { "negative size", -5, -5, 200, true },
        { "no pixels", 200, 30, 200, false },
        { "rows shorter than the width", 200, 30, 150, true },
        { "negative row span", 200, 30, -200, true },
        { "wider than any strip", ReaperEmbed::kMaxPaintSide + 1, 30, ReaperEmbed::kMaxPaintSide + 1, true },
        { "taller than any strip", 30, ReaperEmbed::kMaxPaintSide + 1, 30, true },
    };
    for (const auto& c : cases)
    {
        Bitmap bitmap (c.width, c.height, c.span);
        // Makes getBits return nullptr for the "no pixels" case.
        bitmap.withBits = c.withBits;
        EXPECT_EQ (paint (bitmap), 0) << c.what;
        EXPECT_TRUE (bitmap.untouched()) << c.what;
    }

    Bitmap good (200, 30, 200);
    const fakereaper::DrawInfo info;
    // A paint needs both the bitmap and the record; either one missing is declined before anything
    // is drawn.
    EXPECT_EQ (send (reaper::msg::paint, 0, info.handle()), 0) << "no bitmap";
    EXPECT_EQ (send (reaper::msg::paint, good.handle(), 0), 0) << "no draw info";
    EXPECT_TRUE (embed.drawn.empty());
}

// An optional paint draws only after a change that alters the picture: MIX, theme generation,
// language, band activity or the start or end of a drag.
TEST_F (ReaperVistaTest, OptionalPaintsRedrawOnlyAfterAChange)
{
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] {
        { "MIX moved by 0.1 %", [&] { setMix (20.1f); } },
        { "theme applied", [] { ui::themeGen.fetch_add (1); } },
        { "language switched", [] { ui::setLangEn (! ui::langEn()); } },
        { "band heard", [&] {
              // The mid band needs both a drive and a level before its bar has anything to show.
              processor.apvts.getParameter (pid::band (1, "calor"))->setValueNotifyingHost (0.5f);
              processor.bandLevel[1].store (0.5f);
          } },
        { "drag started", [&] { mouse (reaper::msg::buttonDown, kKnob); } },
        { "drag ended", [&] { mouse (reaper::msg::buttonUp, kKnob); } },
    };

    Bitmap bitmap (200, 30, 200);
    ASSERT_EQ (paint (bitmap, true), 1);
    for (const auto& change : changes)
    {
        // Pixels are reset first, so untouched() proves the declined paint wrote nothing.
        std::fill (bitmap.pixels.begin(), bitmap.pixels.end(), Bitmap::kUntouched);
        // Each loop first checks that the previous paint left nothing pending.
        EXPECT_EQ (paint (bitmap, true), 0) << "nothing changed before: " << change.what;
        EXPECT_TRUE (bitmap.untouched()) << "nothing changed before: " << change.what;
        change.apply();
        EXPECT_EQ (paint (bitmap, true), 1) << change.what;
    }

    // A paint REAPER insists on always draws; so does a view of another size.
    EXPECT_EQ (paint (bitmap, false), 1);
    // A different height counts as a change by itself.
    Bitmap taller (200, 31, 200);
    EXPECT_EQ (paint (taller, true), 1);
    // The first paint, six changes, the forced paint and the taller view make std::size (changes)
    // + 3 draws.
    EXPECT_EQ (embed.drawn.size(), std::size (changes) + 3);
}

TEST_F (ReaperVistaTest, ThemeChangeRecoloursTheNextPaint)
{
    Bitmap bitmap (200, 30, 200);
    ASSERT_EQ (paint (bitmap, true), 1);
    EXPECT_TRUE (uitest::near (bitmap.colourAt (100, 2), ui::bg));

    ui::applyColores (fam::tema::kTemasFamilia[5].colores());
    ui::themeGen.fetch_add (1);
    ASSERT_EQ (paint (bitmap, true), 1);
    // The light theme's first colour must reach the background after its generation bump.
    EXPECT_TRUE (uitest::near (bitmap.colourAt (100, 2), juce::Colour (fam::tema::kTemasFamilia[5].argb[0])));
    // Restores the factory palette because TearDown does not.
    ui::applyFactory();
}

// ---------------------------------------------------------------------------
// Editing with the mouse

TEST_F (ReaperVistaTest, DragMovesHalfTheRangePerHundredUnits)
{
    // A drag moves the normalised value by 0.5 per 100 logical units, and one tenth of that with
    // the fine modifier. From 0.2: 100 up gives 0.7, fine gives 0.25, 30 down gives 0.05, 300 up
    // clamps at 1 and 100 down clamps at 0.
    struct Case
    {
        bool shift;
        int up;
        float expected;
    };
    const Case cases[] {
        { false, 100, 0.7f }, { true, 100, 0.25f }, { false, -30, 0.05f }, { false, 300, 1.0f }, { false, -100, 0.0f },
    };
    for (const auto& c : cases)
    {
        setMix (20.0f);
        embed.shift = c.shift;
        GestureLog log (mix);
        EXPECT_EQ (mouse (reaper::msg::buttonDown, kKnob), kHandledRedraw);
        // Subtracting from y moves the pointer up by c.up units.
        EXPECT_EQ (mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, c.up)), kHandledRedraw);
        EXPECT_NEAR (mix.getValue(), c.expected, 1e-5f) << "shift " << c.shift << ", up " << c.up;
        EXPECT_EQ (mouse (reaper::msg::buttonUp, kKnob), kHandledRedraw);
        // Even a clamped drag sends exactly one value between begin and end.
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
        EXPECT_EQ (embed.draggedParameter(), nullptr);
    }
}

// Switching the modifier mid-drag re-anchors at the current value. At 50 up the value is 0.45; 100
// more with shift adds 0.05, giving 0.5; then 20 more without shift adds 0.1, giving 0.6.
TEST_F (ReaperVistaTest, ShiftDuringADragContinuesFromTheCurrentValue)
{
    mouse (reaper::msg::buttonDown, kKnob);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 50));
    ASSERT_NEAR (mix.getValue(), 0.45f, 1e-5f);

    // Shift goes down: no jump where the mouse is, then ten times finer.
    embed.shift = true;
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 50));
    EXPECT_NEAR (mix.getValue(), 0.45f, 1e-5f);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 150));
    EXPECT_NEAR (mix.getValue(), 0.5f, 1e-5f);

    // And back up: coarse again from here.
    embed.shift = false;
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 150));
    EXPECT_NEAR (mix.getValue(), 0.5f, 1e-5f);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 170));
    EXPECT_NEAR (mix.getValue(), 0.6f, 1e-5f);
}

// A delta of 120 is one notch of 1 %, or 0.1 % with shift, and 60 moves half as far. The result
// clamps at 100 % and at 0 %.
TEST_F (ReaperVistaTest, WheelNotchIsOnePercentOrATenthWithShift)
{
    struct Case
    {
        float start;
        int wheel;
        bool shift;
        float expected;
    };
    const Case cases[] {
        { 50.0f, 120, false, 51.0f }, { 50.0f, 120, true, 50.1f }, { 50.0f, -120, false, 49.0f },
        { 50.0f, -120, true, 49.9f }, { 50.0f, -240, false, 48.0f },
        { 50.0f, 60, false, 50.5f },  { 99.5f, 120, false, 100.0f }, { 0.5f, -120, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        setMix (c.start);
        embed.shift = c.shift;
        GestureLog log (mix);
        EXPECT_EQ (mouse (reaper::msg::wheel, kKnob, c.wheel), kHandledRedraw);
        EXPECT_NEAR (mixPercent(), c.expected, 1e-3f) << c.start << " by " << c.wheel << (c.shift ? " with shift" : "");
        // Each notch is a gesture of its own, with one value.
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
    }
}

// A double click on the knob resets MIX to its default as a single gesture.
TEST_F (ReaperVistaTest, DoubleClickResetsToTheDefaultInOneGesture)
{
    GestureLog log (mix);
    EXPECT_EQ (mouse (reaper::msg::doubleClick, kKnob), kHandledRedraw);
    EXPECT_NEAR (mix.getValue(), mix.getDefaultValue(), 1e-6f);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));

    // During a drag: the drag's gesture ends first.
    setMix (20.0f);
    log.events.clear();
    mouse (reaper::msg::buttonDown, kKnob);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 10));
    EXPECT_EQ (mouse (reaper::msg::doubleClick, kKnob), kHandledRedraw);
    // The open drag's begin, value and end come first, then the reset's own three events.
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end", "begin", "value", "end" }));
    EXPECT_EQ (embed.draggedParameter(), nullptr);
    // The double click already ended the drag, so the release has nothing to handle and answers 0.
    EXPECT_EQ (mouse (reaper::msg::buttonUp, kKnob), 0);
}

// A second press closes the first drag's gesture before opening its own; with no move in between,
// the second drag logs only begin and end.
TEST_F (ReaperVistaTest, EveryDragIsOneGestureEvenWhenCutShort)
{
    GestureLog log (mix);
    // A second press ends the first drag's gesture before beginning its own.
    mouse (reaper::msg::buttonDown, kKnob);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 10));
    mouse (reaper::msg::buttonDown, kKnob);
    mouse (reaper::msg::buttonUp, kKnob);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end", "begin", "end" }));
}

TEST_F (ReaperVistaTest, LastViewDestroyedEndsTheDrag)
{
    // Two views are open, so one destroy still leaves a view the drag can continue in.
    send (reaper::msg::create);
    send (reaper::msg::create);
    GestureLog log (mix);
    mouse (reaper::msg::buttonDown, kKnob);
    mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 10));

    send (reaper::msg::destroy);
    EXPECT_EQ (embed.draggedParameter(), &mix) << "one view is still open";
    send (reaper::msg::destroy);
    EXPECT_EQ (embed.draggedParameter(), nullptr);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
    // After the drag is cut, moves and releases have no drag to act on and answer 0.
    EXPECT_EQ (mouse (reaper::msg::mouseMove, kKnob - Point<int> (0, 40)), 0);
    EXPECT_EQ (mouse (reaper::msg::buttonUp, kKnob), 0);
}

// Presses are matched against the layout of the last paint, not against the fixture's default
// strip.
TEST_F (ReaperVistaTest, PressesLandOnTheLastPaintedLayout)
{
    // Painted as a 100 × 200 tall panel: the knob moved to the middle column.
    showView (100, 200);
    // The tall layout's knob centre, computed by the same partsFor the panel uses.
    const auto knob = ReaperEmbed::partsFor ({ 0, 0, 100, 200 }).knob.getCentre().toInt();
    EXPECT_EQ (mouse (reaper::msg::buttonDown, kKnob), kHandledRedraw);
    // The point that was the strip's knob lies off the tall knob, so the press is handled but
    // grabs nothing.
    EXPECT_EQ (embed.draggedParameter(), nullptr) << "the strip's knob position is empty here";
    EXPECT_EQ (mouse (reaper::msg::buttonDown, knob), kHandledRedraw);
    EXPECT_EQ (embed.draggedParameter(), &mix);
    mouse (reaper::msg::buttonUp, knob);
}

// Each run starts from MIX at 20 % and sends the same five messages. A record with zero reserved
// bytes is the reference, and every other fill must reproduce its replies, final MIX and knob
// pixel.
TEST_F (ReaperVistaTest, ReservedFieldsContextAndDpiChangeNothing)
{
    // What the panel does with one paint, a press on the knob, a drag, a
    // wheel notch down and a release, given what REAPER's record holds
    // besides the fields the panel reads.
    struct Outcome
    {
        std::vector<std::intptr_t> replies;
        float mix;
        std::uint32_t knobPixel;
    };
    const auto run = [&] (const std::function<void (fakereaper::DrawInfo&)>& fill)
    {
        setMix (20.0f);
        Outcome outcome;
        Bitmap bitmap (200, 30, 200);
        const auto deliver = [&] (int msg, std::intptr_t parm2, Point<int> at, int wheel)
        {
            auto info = infoAt (at, wheel);
            // fill runs after infoAt, so it can overwrite any field the helper set, context and
            // dpi included.
            fill (info);
            outcome.replies.push_back (send (msg, parm2, info.handle()));
        };
        deliver (reaper::msg::paint, bitmap.handle(), {}, 0);
        deliver (reaper::msg::buttonDown, 0, kKnob, 0);
        deliver (reaper::msg::mouseMove, 0, kKnob - Point<int> (0, 40), 0);
        deliver (reaper::msg::buttonUp, 0, kKnob, 0);
        deliver (reaper::msg::wheel, 0, kKnob, -120);
        outcome.mix = mixPercent();
        // The pixel comes from the first paint, drawn before any edit, so it tests the drawing
        // alone.
        outcome.knobPixel = bitmap.at (kKnob.x, kKnob.y);
        return outcome;
    };

    const auto reference = run ([] (auto& info) { info.reservedFilledWith (0); });
    // The paint replies 1 and each of the four mouse messages is handled.
    EXPECT_EQ (reference.replies, (std::vector<std::intptr_t> { 1, kHandledRedraw, kHandledRedraw, kHandledRedraw, kHandledRedraw }));
    EXPECT_NEAR (reference.mix, 39.0f, 1e-3f); // 20 %, 40 of 200 pixels up (+20), one notch down (−1)

    struct Case
    {
        const char* what;
        std::function<void (fakereaper::DrawInfo&)> fill;
    };
    const Case cases[] {
        { "reserved all ones", [] (auto& info) { info.reservedFilledWith (0xff); } },
        { "reserved garbage", [] (auto& info) { info.reservedFilledWith (0x5a); } },
        { "mixer context", [] (auto& info) { info.context (2); } },
        { "unknown context", [] (auto& info) { info.context (0); } },
        { "dpi 200 %", [] (auto& info) { info.dpi (512); } },
    };
    for (const auto& c : cases)
    {
        const auto outcome = run (c.fill);
        EXPECT_EQ (outcome.replies, reference.replies) << c.what;
        EXPECT_NEAR (outcome.mix, reference.mix, 1e-4f) << c.what;
        EXPECT_EQ (outcome.knobPixel, reference.knobPixel) << c.what;
    }
}

// Destroying the processor, and with it the panel, in the middle of a drag must still close the
// gesture the host saw begin.
TEST (ReaperProcessorLifetime, DestroyedDuringADragEndsTheGesture)
{
    // Records gestures without ever unregistering: it outlives the parameter.
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
        std::vector<std::string> events;
    };
    // Declared before the processor's scope, so it is still alive to record the end sent during
    // destruction.
    Recorder recorder;
    {
        TolvexAudioProcessor processor;
        processor.apvts.getParameter (pid::mezcla)->addListener (&recorder);
        // The panel is reached through the processor's own extensions, not a separate embed.
        auto* face = fakereaper::interfaceOf (*processor.getVST3ClientExtensions());
        ASSERT_NE (face, nullptr);

        Bitmap bitmap (200, 30, 200);
        fakereaper::DrawInfo info;
        // One record serves both messages: it sets the 200 × 30 view and the strip knob's centre
        // (16, 15).
        info.view (200, 30).mouse (16, 15);
        ASSERT_EQ (face->embed_message (reaper::msg::paint, bitmap.handle(), info.handle()), 1);
        ASSERT_EQ (face->embed_message (reaper::msg::buttonDown, 0, info.handle()), kHandledRedraw);
        ASSERT_EQ (recorder.events, (std::vector<std::string> { "begin" }));
    }
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin", "end" }));
}

// ---------------------------------------------------------------------------
// Finding this plug-in on its track and opening its window

struct SearchCase
{
    const char* what;
    std::vector<std::string> normal, input;
    // The FX index to show: normal chain indices as they are, input chain ones offset by
    // kInputChain, and −1 for none or more than one match.
    int expected;
};

void PrintTo (const SearchCase& c, std::ostream* os) { *os << c.what; }

class ReaperFindSoleInstance : public ::testing::TestWithParam<SearchCase>
{
};

// findSoleInstance takes both chain counts, the name and a callback that fills an identity buffer.
// Every FX it asks about must get a zeroed 1024-byte buffer.
TEST_P (ReaperFindSoleInstance, OneMatchOrNothing)
{
    const auto& c = GetParam();
    // Starts with no shown or asked entries and a clean buffer record.
    fakereaper::Track track { c.normal, c.input, {}, {}, true };
    // Adapts Track::identity to the callback shape, always asking for "fx_ident".
    const auto identOf = [&] (int fx, char* buffer, int size) { return track.identity (fx, "fx_ident", buffer, size); };
    EXPECT_EQ (fam::ReaperVista::findSoleInstance ((int) c.normal.size(), (int) c.input.size(), "Tolvex", identOf),
               c.expected);
    EXPECT_TRUE (track.buffersClean) << "each FX is asked with a cleared 1024-byte buffer";
}

const std::string kTolvex = "VST3: Tolvex (Ostravox)";
const std::string kOther = "VST3: Other EQ (Someone)";

// The match ignores case and looks for the name anywhere in the identity. Identities are cut to
// the 1024-byte buffer, whose last byte is kept for the terminator: 1018 + 6 = 1024 loses the
// final letter, while 1017 + 6 = 1023 still fits.
INSTANTIATE_TEST_SUITE_P (
    ReaperTracks, ReaperFindSoleInstance,
    ::testing::Values (
        SearchCase { "one in the normal chain", { kOther, kTolvex }, {}, 1 },
        SearchCase { "one in the input chain", { kOther }, { kOther, kTolvex }, reaper::kInputChain + 1 },
        SearchCase { "case does not matter", { "vst3: TOLVEX" }, {}, 0 },
        SearchCase { "two in the normal chain", { kTolvex, kOther, kTolvex }, {}, -1 },
        SearchCase { "one in each chain", { kTolvex }, { kTolvex }, -1 },
        SearchCase { "none", { kOther }, { kOther }, -1 },
        SearchCase { "empty track", {}, {}, -1 },
        SearchCase { "an FX that cannot be identified", { kTolvex, fakereaper::kFails }, {}, -1 },
        SearchCase { "an identity filling the buffer, name first", { kTolvex + std::string (1024, 'x') }, {}, 0 },
        // The buffer's last byte is cut: the name is no longer whole.
        SearchCase { "an identity filling the buffer, name last", { std::string (1018, 'x') + "Tolvex" }, {}, -1 },
        SearchCase { "the name ending just before the last byte", { std::string (1017, 'x') + "Tolvex" }, {}, 0 }),
    [] (const auto& row) { return juce::String (row.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString(); });

// The search gives up at the first FX that cannot report an identity. It asks FX 0 and 1, returns
// −1, and never reaches the later Tolvex or the input chain.
TEST (ReaperFindSoleInstanceRules, StopsAtTheFirstFxWithoutIdentity)
{
    fakereaper::Track track { { kOther, fakereaper::kFails, kTolvex }, { kTolvex }, {}, {}, true };
    const auto identOf = [&] (int fx, char* buffer, int size) { return track.identity (fx, "fx_ident", buffer, size); };
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (3, 1, "Tolvex", identOf), -1);
    EXPECT_EQ (track.asked, (std::vector<int> { 0, 1 }));
}

TEST (ReaperFindSoleInstanceRules, EmptyNameMatchesAnyFxAndBadCountsFindNothing)
{
    fakereaper::Track track { { kOther }, { kTolvex }, {}, {}, true };
    const auto identOf = [&] (int fx, char* buffer, int size) { return track.identity (fx, "fx_ident", buffer, size); };
    // An empty name matches any FX, so one FX finds it and two (one in each chain) are ambiguous.
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (1, 0, "", identOf), 0);
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (1, 1, "", identOf), -1);
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (0, 0, "Tolvex", identOf), -1);
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (-1, -1, "Tolvex", identOf), -1);
    // A negative count stands for an empty chain, not for an offset.
    EXPECT_EQ (fam::ReaperVista::findSoleInstance (-3, 1, "Tolvex", identOf), reaper::kInputChain);
}

class ReaperOpenWindow : public ReaperVistaTest
{
protected:
    void SetUp() override
    {
        ReaperVistaTest::SetUp();
        // The track holds another FX at index 0 and this plug-in at index 1.
        host.track.normal = { kOther, kTolvex };
    }

    // What REAPER was asked to show after a click outside the knob.
    std::vector<std::pair<int, int>> clickOutside()
    {
        // The host is handed over before the click; without it, a click outside the knob has
        // nothing to open.
        embed.setIHostApplication (&host);
        EXPECT_EQ (mouse (reaper::msg::buttonDown, kOutside), kHandledRedraw);
        return host.track.shown;
    }

    fakereaper::Host host;
    using Shown = std::vector<std::pair<int, int>>;
};

TEST_F (ReaperOpenWindow, ClickOutsideTheKnobShowsTheSoleInstanceFloating)
{
    // Shows FX 1 with flag 3. The host's parent is asked for once, with 1, the only request the
    // simulated host answers with its track.
    EXPECT_EQ (clickOutside(), (Shown { { 1, 3 } }));
    EXPECT_EQ (host.parentQueries, (std::vector<Steinberg::uint32> { 1 }));
    EXPECT_EQ (embed.draggedParameter(), nullptr);
}

// A press on the knob starts a drag and never consults the host at all.
TEST_F (ReaperOpenWindow, PressOnTheKnobDragsAndOpensNothing)
{
    embed.setIHostApplication (&host);
    GestureLog log (mix);
    EXPECT_EQ (mouse (reaper::msg::buttonDown, kKnob), kHandledRedraw);
    EXPECT_EQ (embed.draggedParameter(), &mix);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin" }));
    EXPECT_TRUE (host.track.shown.empty());
    EXPECT_TRUE (host.parentQueries.empty());
    mouse (reaper::msg::buttonUp, kKnob);
}

TEST_F (ReaperOpenWindow, InputChainInstanceIsShownByItsInputIndex)
{
    host.track.normal = { kOther };
    host.track.input = { kTolvex };
    // The input chain's first FX is shown by kInputChain + 0.
    EXPECT_EQ (clickOutside(), (Shown { { reaper::kInputChain, 3 } }));
}

// Each case breaks one link (the search, the track, the REAPER interface or one API function) and
// nothing may be shown. An FX reporting an empty identity stops the search like one that fails.
TEST_F (ReaperOpenWindow, NothingOpensWithoutASoleIdentifiedInstance)
{
    struct Case
    {
        const char* what;
        std::function<void (fakereaper::Host&)> setUp;
    };
    const Case cases[] {
        { "two instances", [] (auto& h) { h.track.normal = { kTolvex, kOther, kTolvex }; } },
        { "an FX with an empty identity", [] (auto& h) { h.track.normal = { "", kTolvex }; } },
        { "no track", [] (auto& h) { h.hasTrack = false; } },
        { "not REAPER", [] (auto& h) { h.isReaper = false; } },
        { "no TrackFX_GetCount", [] (auto& h) { h.missing = { "TrackFX_GetCount" }; } },
        { "no TrackFX_GetRecCount", [] (auto& h) { h.missing = { "TrackFX_GetRecCount" }; } },
        { "no TrackFX_GetNamedConfigParm", [] (auto& h) { h.missing = { "TrackFX_GetNamedConfigParm" }; } },
        { "no TrackFX_Show", [] (auto& h) { h.missing = { "TrackFX_Show" }; } },
    };
    for (const auto& c : cases)
    {
        fakereaper::Host other;
        other.track.normal = { kTolvex };
        c.setUp (other);
        embed.setIHostApplication (&other);
        // Calls openPluginWindow directly, the same path a click outside the knob takes.
        embed.openPluginWindow();
        EXPECT_TRUE (other.track.shown.empty()) << c.what;
    }

    // A host that goes away, or none at all.
    embed.setIHostApplication (&host);
    // Clearing the host drops the earlier one, which must then receive no query at all.
    embed.setIHostApplication (nullptr);
    embed.openPluginWindow();
    EXPECT_TRUE (host.track.shown.empty());
    EXPECT_TRUE (host.parentQueries.empty());
}

// ---------------------------------------------------------------------------
// The processor's side

TEST (ReaperProcessorExtensions, OneEmbeddingPerProcessorFoundAsTheWrapperLooksForIt)
{
    // The processor hands out one ReaperEmbed, the same object on every call.
    TolvexAudioProcessor processor;
    auto* first = processor.getVST3ClientExtensions();
    ASSERT_NE (dynamic_cast<ReaperEmbed*> (first), nullptr);
    EXPECT_EQ (processor.getVST3ClientExtensions(), first);

    // The framework's VST3 wrapper casts the processor to reach the extensions.
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (static_cast<juce::AudioProcessor*> (&processor));
    ASSERT_NE (extensions, nullptr);
    EXPECT_NE (fakereaper::interfaceOf (*extensions), nullptr);
    void* obj = &processor;
    // The controller refuses the host's identifier; only the embedding interface is offered.
    EXPECT_EQ (extensions->queryIEditController (fakereaper::iid (fakereaper::kHostIid), &obj), -1);
    EXPECT_EQ (obj, nullptr);

    // REAPER's host interface handed to the processor reaches the panel.
    fakereaper::Host host;
    host.track.normal = { kTolvex };
    extensions->setIHostApplication (&host);
    static_cast<ReaperEmbed*> (first)->openPluginWindow();
    // The host given to the processor reaches the panel: its only Tolvex, FX 0, is shown with flag
    // 3.
    EXPECT_EQ (host.track.shown, (std::vector<std::pair<int, int>> { { 0, 3 } }));
}
} // namespace
