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

const std::atomic<float>& rawValue (TolvexAudioProcessor& processor, const juce::String& id)
{
    return *processor.apvts.getRawParameterValue (id);
}

double gainOf (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

CurveView::CurveView (TolvexAudioProcessor& p, int bandIndex)
    : processor (p),
      band (bandIndex),
      entrada (rawValue (p, pid::entrada)),
      calor (rawValue (p, pid::band (bandIndex, "calor"))),
      par (rawValue (p, pid::band (bandIndex, "par"))),
      dureza (rawValue (p, pid::dureza)),
      tipo (rawValue (p, pid::band (bandIndex, "tipo")))
{
}

double CurveView::Shape::output (double x) const
{
    return tx::Shaper::curve (inputGain * x, drive, evenOdd, hardness, type) / inputGain;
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
    return { gainOf (entrada.load()),
             (gainOf (calor.load()) - 1.0) / 4.0,
             par.load() / 100.0,
             dureza.load() / 100.0,
             std::max (0, (int) tipo.load()) };
}

CurveView::Plot CurveView::plot() const
{
    const float w = std::max (0.0f, (float) getWidth() - 2.0f * kMargin);
    const float h = std::max (0.0f, (float) getHeight() - 2.0f * kMargin);
    return { { kMargin, kMargin, w, h } };
}

void CurveView::paint (juce::Graphics& g)
{
    const auto shape = readShape();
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
    g.drawLine (p.xOf (-kRange), p.yOf (-kRange), p.xOf (kRange), p.yOf (kRange), 1.0f);
}

void CurveView::paintCurve (juce::Graphics& g, const Plot& p, const Shape& shape) const
{
    juce::Path curve;
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const double x = i * 2.0 * kRange / (kCurvePoints - 1) - kRange;
        const juce::Point<float> point { p.xOf (x), p.yOf (shape.output (x)) };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (ui::band[band]);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CurveView::paintOperatingDot (juce::Graphics& g, const Plot& p, const Shape& shape) const
{
    // The published level is measured after the INPUT gain; the axes are before it.
    const double level = std::min ((double) processor.bandLevel[(size_t) band].load() / shape.inputGain, kRange);
    if (! (level > kSilentLevel))
        return;
    const juce::Point<float> centre { p.xOf (level), p.yOf (shape.output (level)) };
    g.setColour (ui::text);
    g.fillEllipse (juce::Rectangle<float> (kDotDiameter, kDotDiameter).withCentre (centre));
}
