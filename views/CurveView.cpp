/*
 * Draws one band's transfer curve and a dot for the band's current level, reading the parameters
 * through atomic references bound at construction. refresh samples a Shape and the level. paint
 * lays out a Plot and draws the background, axes, identity diagonal, curve and dot, each over the
 * one before. The stroked curve is cached in outline and reused while shape, area and pixel scale
 * stay equal, so a moving dot costs only two small repaints.
 */
#include "CurveView.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Shaper.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMargin = 6.0f;
constexpr double kRange = 1.25; // each axis spans −kRange..+kRange
constexpr int kCurvePoints = 121;
constexpr double kSilentLevel = 1e-4; // at or below it the band shows no dot
constexpr float kDotDiameter = 7.0f;

// The returned reference is kept as a member, so the parameter's atomic must live as long as the
// view.
const std::atomic<float>& rawValue (TolvexAudioProcessor& processor, const juce::String& id)
{
    return *processor.apvts.getRawParameterValue (id);
}

// Decibels to linear gain: 0 dB gives 1, 20 dB gives 10, −6 dB about 0.501.
double gainOf (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

// Members initialise in declaration order, and shape and level come after band and the five
// references, so readShape and readLevel find them bound.
CurveView::CurveView (TolvexAudioProcessor& p, int bandIndex)
    : processor (p),
      band (bandIndex),
      entrada (rawValue (p, pid::entrada)),
      calor (rawValue (p, pid::band (bandIndex, "calor"))),
      par (rawValue (p, pid::band (bandIndex, "par"))),
      dureza (rawValue (p, pid::dureza)),
      tipo (rawValue (p, pid::band (bandIndex, "tipo"))),
      shape (readShape()),
      level (readLevel())
{
}

void CurveView::refresh()
{
    const auto newShape = readShape();
    const float newLevel = readLevel();
    // A changed shape moves the whole curve, which the dot's small areas would not cover.
    if (! (newShape == shape))
    {
        shape = newShape;
        level = newLevel;
        repaint();
        return;
    }
    const auto area = plot();
    // Both rectangles use the current shape, so only the level differs; two empty rectangles
    // compare equal and nothing is repainted.
    const auto before = dotBounds (area, shape, level), after = dotBounds (area, shape, newLevel);
    level = newLevel;
    if (before != after)
    {
        repaintDot (before);
        repaintDot (after);
    }
}

double CurveView::Shape::output (double x) const
{
    // With inputGain 2 and x 0.5 the shaper sees 1.0 and its result is halved, so a shaper that
    // returned its input would give x back unchanged.
    return tx::Shaper::curve (inputGain * x, drive, evenOdd, hardness, type) / inputGain;
}

bool CurveView::Shape::operator== (const Shape& o) const
{
    // Exact comparison of doubles: any change in a value counts as a new shape and restrokes the
    // curve.
    return inputGain == o.inputGain && drive == o.drive && evenOdd == o.evenOdd && hardness == o.hardness && type == o.type;
}

float CurveView::Plot::xOf (double value) const
{
    return area.getCentreX() + (float) (value / kRange) * area.getWidth() * 0.5f;
}

float CurveView::Plot::yOf (double value) const
{
    return area.getCentreY() - (float) (std::clamp (value, -kRange, kRange) / kRange) * area.getHeight() * 0.5f;
}

CurveView::Shape CurveView::readShape() const
{
    // calor is read as dB, so 0 dB gives a drive of 0 and 20 dB gives (10 − 1) / 4 = 2.25; par and
    // dureza go from percent to 0..1, and a negative type becomes 0.
    return { gainOf (entrada.load()),
             (gainOf (calor.load()) - 1.0) / 4.0,
             par.load() / 100.0,
             dureza.load() / 100.0,
             std::max (0, (int) tipo.load()) };
}

// band must be a valid index into the processor's bandLevel.
float CurveView::readLevel() const { return processor.bandLevel[(size_t) band].load(); }

CurveView::Plot CurveView::plot() const
{
    const float w = std::max (0.0f, (float) getWidth() - 2.0f * kMargin);
    const float h = std::max (0.0f, (float) getHeight() - 2.0f * kMargin);
    return { { kMargin, kMargin, w, h } };
}

void CurveView::paint (juce::Graphics& g)
{
    const auto area = plot();
    paintBackground (g);
    paintAxes (g, area);
    paintUnityLine (g, area);
    paintCurve (g, area, shape);
    paintOperatingDot (g, area, shape);
}

void CurveView::paintBackground (juce::Graphics& g) const
{
    g.setColour (ui::panel2.withAlpha (0.6f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void CurveView::paintAxes (juce::Graphics& g, const Plot& p) const
{
    const auto& a = p.area;
    g.setColour (ui::text.withAlpha (0.08f));
    g.drawLine (a.getX(), a.getCentreY(), a.getRight(), a.getCentreY());
    g.drawLine (a.getCentreX(), a.getBottom(), a.getCentreX(), a.getY());
}

void CurveView::paintUnityLine (juce::Graphics& g, const Plot& p) const
{
    g.setColour (ui::textDim.withAlpha (0.35f));
    // Corner to corner of the plot: the line where output equals input.
    g.drawLine (p.xOf (-kRange), p.yOf (-kRange), p.xOf (kRange), p.yOf (kRange), 1.0f);
}

// Stroking is the costly part of painting the curve, and most paints only
// move the dot: the outline is kept until the shape, the size or the display's
// pixel scale (which sets the stroke's accuracy) changes.
const juce::Path& CurveView::curveOutline (const Plot& p, const Shape& s, float pixelScale)
{
    if (outline.shape == s && outline.area == p.area && outline.pixelScale == pixelScale)
        return outline.path;

    juce::Path curve;
    for (int i = 0; i < kCurvePoints; ++i)
    {
        // 120 equal steps of 2.5 / 120 ≈ 0.0208: i = 0 gives −1.25, i = 60 gives 0 and i = 120
        // gives +1.25.
        const double x = i * 2.0 * kRange / (kCurvePoints - 1) - kRange;
        const juce::Point<float> point { p.xOf (x), p.yOf (s.output (x)) };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    outline.path.clear();
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline.path, curve, {}, pixelScale);
    outline.shape = s;
    outline.area = p.area;
    outline.pixelScale = pixelScale;
    return outline.path;
}

void CurveView::paintCurve (juce::Graphics& g, const Plot& p, const Shape& s)
{
    g.setColour (ui::band[band]);
    g.fillPath (curveOutline (p, s, g.getInternalContext().getPhysicalPixelScaleFactor()));
}

// Where the dot sits at a level; empty when the band is silent.
juce::Rectangle<float> CurveView::dotBounds (const Plot& p, const Shape& s, float bandLevel) const
{
    // The published level is measured after the INPUT gain; the axes are before it.
    const double x = std::min ((double) bandLevel / s.inputGain, kRange);
    // Example: a level of 0.5 at an inputGain of 2 puts the dot at x = 0.25; zero, negative or NaN
    // levels fail this test and give no dot.
    if (! (x > kSilentLevel))
        return {};
    return juce::Rectangle<float> (kDotDiameter, kDotDiameter).withCentre ({ p.xOf (x), p.yOf (s.output (x)) });
}

// With a pixel to spare for the dot's soft edge.
void CurveView::repaintDot (juce::Rectangle<float> dot)
{
    if (! dot.isEmpty())
        repaint (dot.expanded (1.0f).getSmallestIntegerContainer());
}

void CurveView::paintOperatingDot (juce::Graphics& g, const Plot& p, const Shape& s) const
{
    const auto dot = dotBounds (p, s, level);
    if (dot.isEmpty())
        return;
    g.setColour (ui::text);
    g.fillEllipse (dot);
}
