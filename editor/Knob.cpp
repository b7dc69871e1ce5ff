/*
 * Draws and drives a rotary knob for one parameter. FineSlider owns the mouse: each press picks a
 * coarse or fine drag scale, and a double-click calls back into Knob instead of resetting. Knob
 * attaches that slider to its parameter and paints everything itself from the slider's value: the
 * name, an arc track, a value arc from the start or from zero, an optional ring of dots, and a
 * body with a pointer. It also runs a hidden text box, opened by a double-click, that writes a
 * typed number back into the slider.
 */
#include "Knob.h"

#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Texts.h"
#include "Theme.h"

namespace
{
constexpr float kStartAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float kTravel = 1.5f * juce::MathConstants<float>::pi;
constexpr float kEndAngle = kStartAngle + kTravel;

const char* const kHintEs = "\nArrastrar \xc2\xb7 Shift + arrastrar = fino \xc2\xb7 rueda = un paso \xc2\xb7 doble clic = escribir el valor";
const char* const kHintEn = "\nDrag \xc2\xb7 Shift + drag = fine \xc2\xb7 wheel = one step \xc2\xb7 double-click = type the value";

juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // The sine gives x and the minus cosine gives y, so angle 0 points straight up and angles grow
    // clockwise, matching the angles that addCentredArc uses.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

FineSlider::FineSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // The last argument stops the knob at each end, so dragging past the bottom gap does not wrap
    // from maximum to minimum.
    setRotaryParameters (kStartAngle, kEndAngle, true);
    setVelocityBasedMode (false);
}

void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    // Shift is read only on the press, so it sets the scale for the whole drag: a full turn takes
    // 250 pixels, or 2500 with Shift.
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels);
    juce::Slider::mouseDown (e);
}

void FineSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // This replaces Slider's own double-click handling, so a double-click never resets the value.
    if (onDoubleClick)
        onDoubleClick();
}

Knob::Knob (TolvexAudioProcessor& processor, const juce::String& parameterId, const char* es, const char* en,
            const juce::Colour& colour, ValueText text, const char* tipEs, const char* tipEn)
    : nameEs (es), nameEn (en), arcColour (colour), valueText (std::move (text))
{
    // The attachment only exists when the id names a real parameter. It also gives the slider its
    // range, which is why bipolar is worked out after it.
    if (processor.apvts.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, parameterId, fine);
    fine.setDoubleClickReturnValue (false, 0.0);
    // A range that straddles zero, such as −24 to +24, draws its value arc from zero and shows a
    // dot there.
    bipolar = fine.getMinimum() < 0.0 && fine.getMaximum() > 0.0;

    fine.onValueChange = [this] { repaint(); };
    fine.onDoubleClick = [this] { startTyping(); };
    // The hint is added in both languages. The std::string temporaries last until the end of this
    // full statement, so each c_str pointer stays valid during the call.
    fine.setTooltip (ui::tip ((std::string (tipEs) + kHintEs).c_str(), (std::string (tipEn) + kHintEn).c_str()));
    addAndMakeVisible (fine);

    editor.setJustification (juce::Justification::centred);
    editor.setFont (ui::mono (12.0f));
    editor.setSelectAllWhenFocused (true);
    editor.onReturnKey = [this] { commitTyped(); };
    editor.onEscapeKey = [this] { stopTyping(); };
    // Losing focus cancels without committing, just like Escape.
    editor.onFocusLost = [this] { stopTyping(); };
    addChildComponent (editor);
}

Knob::~Knob() = default;

double Knob::parse (const juce::String& text) { return ui::parseNum (text); }

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    // The name row is up to 16 px and the value row up to 18 px. The slider is a centred square in
    // what remains. For 72×92 that gives t=16, b=18, a=58 and a 58 px square at (7, 16), with the
    // editor at (4, 74, 64, 18).
    const int t = juce::jmin (h, 16);
    const int b = juce::jmin (h - t, 18);
    const int a = h - t - b;
    const int s = juce::jmin (w, a);
    fine.setBounds ((w - s) / 2, t + (a - s) / 2, s, s);
    editor.setBounds (4, h - b, juce::jmax (0, w - 8), b);
}

void Knob::startTyping()
{
    // The shown number without its unit; a word such as MELT or OFF would read
    // back as 0, so Return on the untouched box would move the knob: it gets
    // the number instead.
    const double value = fine.getValue();
    auto text = valueText (value).upToFirstOccurrenceOf (" ", false, false);
    if (! text.containsAnyOf ("0123456789"))
        text = ui::fmtNum (value, 1, false);
    editor.setText (text, false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void Knob::commitTyped()
{
    const auto text = editor.getText().trim();
    // An empty box leaves the value as it was. Otherwise the parsed number goes straight to the
    // slider, which keeps it within its range, and the sync notification repaints and updates the
    // attachment at once.
    if (text.isNotEmpty())
        fine.setValue (parse (text), juce::sendNotificationSync);
    stopTyping();
}

void Knob::stopTyping() { editor.setVisible (false); }

Knob::Arc Knob::arcGeometry() const
{
    const auto s = fine.getBounds().toFloat();
    // A 4 px margin is kept inside the slider square. For a 58 px square at (7, 16): r=25, cx=36,
    // cy=45, thickness=jlimit(2.5, 4.5, 2.75)=2.75. With ticks, r drops to 22 and the thickness to
    // 2.5.
    float r = juce::jmax (0.0f, (s.getWidth() - 8.0f) / 2.0f);
    const float cx = s.getX() + 4.0f + r;
    const float cy = s.getY() + 4.0f + juce::jmax (0.0f, (s.getHeight() - 8.0f) / 2.0f);
    if (ticks)
        r -= 3.0f;
    return { cx, cy, r, juce::jlimit (2.5f, 4.5f, 0.11f * r) };
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // These must match the split in resized, or the text would overlap the slider.
    const int t = juce::jmin (h, 16);
    const int b = juce::jmin (h - t, 18);

    g.setColour (ui::textDim);
    g.setFont (ui::bold (10.0f));
    g.drawFittedText (ui::tr (nameEs, nameEn), 0, 0, w, t, juce::Justification::centred, 1, 0.7f);

    g.setColour (ui::text);
    g.setFont (ui::mono (12.0f));
    g.drawFittedText (valueText (fine.getValue()), 0, h - b, w, b, juce::Justification::centred, 1, 0.75f);

    const auto arc = arcGeometry();
    const float valueAngle = kStartAngle + kTravel * (float) fine.valueToProportionOfLength (fine.getValue());
    // The zero angle is where 0 falls in the slider's range. For a linear −24…+24 range that is
    // halfway, at the top of the knob.
    const float zeroAngle = bipolar ? kStartAngle + kTravel * (float) fine.valueToProportionOfLength (0.0) : kStartAngle;
    const bool hover = fine.isMouseOverOrDragging();

    if (ticks)
        paintTicks (g, arc);
    paintArcs (g, arc, valueAngle, zeroAngle, hover);
    paintBody (g, arc, valueAngle, hover);
}

void Knob::paintTicks (juce::Graphics& g, const Arc& arc) const
{
    g.setColour (ui::textDim.withAlpha (0.7f));
    constexpr float diameter = 2.6f;
    for (int k = 0; k <= 10; ++k)
    {
        // With eleven dots, k runs from 0 to 10, so they sit 0.15π apart. They sit 4.5 px outside
        // the shrunken arc, which stays inside the slider's 4 px margin.
        const auto p = onCircle (arc.cx, arc.cy, arc.r + 4.5f, kStartAngle + (float) k * kTravel / 10.0f);
        g.fillEllipse (p.x - diameter / 2.0f, p.y - diameter / 2.0f, diameter, diameter);
    }
}

void Knob::paintArcs (juce::Graphics& g, const Arc& arc, float valueAngle, float zeroAngle, bool hover) const
{
    g.setColour (ui::panel2.brighter (0.08f));
    strokeArc (g, arc.cx, arc.cy, arc.r, kStartAngle, kEndAngle, arc.thickness);

    // A near-zero sweep is skipped so that no stray cap shows at the start or at zero. Using jmin
    // and jmax lets the value arc run either way from zero.
    if (std::abs (valueAngle - zeroAngle) > 0.01f)
    {
        // arcColour is a reference, so each paint uses whatever the referenced colour holds at
        // that moment.
        g.setColour (hover ? arcColour.brighter (0.15f) : arcColour);
        strokeArc (g, arc.cx, arc.cy, arc.r, juce::jmin (zeroAngle, valueAngle), juce::jmax (zeroAngle, valueAngle), arc.thickness);
    }

    if (bipolar)
    {
        const float d = 0.7f * arc.thickness;
        const auto p = onCircle (arc.cx, arc.cy, arc.r, zeroAngle);
        g.setColour (ui::textDim);
        g.fillEllipse (p.x - d / 2.0f, p.y - d / 2.0f, d, d);
    }
}

void Knob::paintBody (juce::Graphics& g, const Arc& arc, float valueAngle, bool hover) const
{
    // The body is 0.69 of the arc radius: 17.25 px at r=25. The pointer runs from a quarter of
    // that out to 0.92 of it.
    const float rb = 0.69f * arc.r;
    const juce::Rectangle<float> body (arc.cx - rb, arc.cy - rb, 2.0f * rb, 2.0f * rb);
    g.setColour (hover ? ui::panel2.brighter (0.12f) : ui::panel2);
    g.fillEllipse (body);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (body, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    const float inner = juce::jmax (0.0f, 2.0f * rb - 3.0f);
    g.drawEllipse (arc.cx - rb + 1.5f, arc.cy - rb + 1.5f, inner, inner, 1.0f);

    g.setColour (ui::text);
    const auto from = onCircle (arc.cx, arc.cy, 0.25f * rb, valueAngle);
    const auto to = onCircle (arc.cx, arc.cy, 0.92f * rb, valueAngle);
    g.drawLine ({ from, to }, juce::jlimit (2.0f, 3.2f, 0.08f * arc.r));
}
