/*
 * Draws the plug-in's miniature panel for REAPER's strips and names its one control. partsFor
 * sorts a panel into strip (under 40 high), wide (width at least 1.5 × height) or tall, and lays
 * out larger wide and tall panels on an area shrunk by the zoom, then scales the parts back up
 * about the top-left corner. draw and controls call partsFor on the same bounds, so the knob's hit
 * area is the drawn knob. bandWork turns band settings and measured band levels into bar heights;
 * stateKey rounds what the picture shows.
 */
#include "ReaperEmbed.h"

#include "LookAndFeel.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Shaper.h"
#include "Texts.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
using juce::Rectangle;
using Layout = fam::ReaperVista::Layout;

// Indexed by band 0 to 2; drawBars picks a short set when the bar columns are narrow.
const char* const kBandEn[3] { "LOW", "MID", "HIGH" };
const char* const kBandEs[3] { "GRAVE", "MEDIO", "AGUDO" };
const char* const kBandEnShort[3] { "LO", "MID", "HI" };
const char* const kBandEsShort[3] { "GRA", "MED", "AGU" };

// Knob angles, clockwise from twelve o'clock: 225° start, 270° sweep.
constexpr float kStartAngle = 3.926991f;
// In radians these are 5π/4 and 3π/2, so a value of 0.5 points straight up.
constexpr float kSweep = 4.712389f;

// Design sizes that wide and tall panels are enlarged from.
constexpr float kWideDesignWidth = 240.0f, kWideDesignHeight = 64.0f, kTallDesignWidth = 110.0f;

// Three bars side by side in the area, with their band names under them when
// asked for.
void placeBars (ReaperEmbed::Parts& parts, Rectangle<float> area, bool withLabels, float largestBarWidth)
{
    // Example: 120 units with largestBarWidth 8 give columns of 40, bars 8 wide and an inset of
    // 16; a column under 32 marks the bars narrow.
    const float column = area.getWidth() / 3.0f;
    parts.narrowBars = column < 32.0f;
    const float barWidth = std::min (column - 3.0f, largestBarWidth);
    const float inset = (std::max (column, 0.0f) - barWidth) / 2.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        const float columnX = area.getX() + (float) i * column;
        if (withLabels)
        {
            // Names take at most the bottom 10 units; the bar keeps one unit above and one below.
            const float labelHeight = std::min (area.getHeight(), 10.0f);
            parts.barLabels[i] = { columnX, area.getBottom() - labelHeight, std::max (column, 0.0f), labelHeight };
            parts.bars[i] = { columnX + inset, area.getY() + 1.0f, barWidth, area.getHeight() - labelHeight - 2.0f };
        }
        else
        {
            parts.bars[i] = { columnX + inset, area.getY(), barWidth, area.getHeight() };
        }
    }
}

// Strip and wide: knob at the left, a text column, then the bars if they fit.
ReaperEmbed::Parts stripOrWideAt (Rectangle<float> area, Layout layout)
{
    ReaperEmbed::Parts parts;
    parts.layout = layout;
    const bool isStrip = layout == fam::ReaperVista::strip;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const float usable = std::max (w - (isStrip ? 6.0f : 8.0f), 0.0f);
    const float x0 = x + (isStrip ? 3.0f : 4.0f);
    // A strip knob is 4 units shorter than the panel but at least 12; a wide one is 6 shorter.
    float knobSize = isStrip ? std::max (h - 4.0f, 12.0f) : std::max (h - 6.0f, 0.0f);
    const float gap = isStrip ? 6.0f : 8.0f;
    const float smallestBarArea = isStrip ? 32.0f : 34.0f;
    const float largestBarArea = isStrip ? 60.0f : 120.0f;

    // The widest text column that leaves room, with bars if possible.
    struct Choice
    {
        float textWidth;
        bool bars;
    };
    // First fit wins, so bars are kept before text width. Example: a strip 100 × 30 has knob 26
    // and usable 94; of the choices with bars only 26 + 2 + 28 + 32 = 88 fits, giving text 28 with
    // bars.
    static constexpr Choice kChoices[] { { 62, true }, { 44, true }, { 28, true }, { 62, false }, { 44, false }, { 28, false } };
    float textWidth = 0.0f;
    bool withBars = false, fits = false;
    for (const auto& choice : kChoices)
    {
        if (knobSize + 2.0f + choice.textWidth + (choice.bars ? smallestBarArea : 0.0f) <= usable)
        {
            textWidth = choice.textWidth;
            withBars = choice.bars;
            fits = true;
            break;
        }
    }
    // Example: usable 40 and knob 26 fit no choice; the text becomes max(12, 14) = 14 and the knob
    // min(26, 24) = 24.
    if (! fits)
    {
        textWidth = std::max (usable - knobSize - 2.0f, 14.0f);
        knobSize = std::min (knobSize, usable - 2.0f - textWidth);
    }
    parts.compactLabel = textWidth < 40.0f;
    parts.bigKnob = knobSize >= 44.0f;

    const float textX = x0 + knobSize + 2.0f;
    // A strip centres the knob vertically; a wide panel hangs it 3 units below the top and centres
    // at most 30 units of text on it.
    const float centreY = isStrip ? y + h / 2.0f : y + 3.0f + knobSize / 2.0f;
    const float textHeight = isStrip ? h : std::min (knobSize, 30.0f);
    const float textTop = isStrip ? y : y + 3.0f + (knobSize - textHeight) / 2.0f;
    parts.knob = { x0, centreY - knobSize / 2.0f, knobSize, knobSize };

    // Too narrow for a label: it stays empty, and drawTexts then centres the value on its own.
    if (textWidth < 20.0f)
    {
        parts.value = { textX, textTop, textWidth, textHeight };
    }
    else
    {
        const float half = textHeight / 2.0f;
        const float e = isStrip ? 1.0f : 0.0f;
        // Label over value, half each; a strip moves the label down one unit and trims that unit
        // from the value.
        parts.label = { textX, textTop + e, textWidth, std::max (half - e, 0.0f) };
        parts.value = { textX, textTop + half, textWidth, std::max (textHeight - half - e, 0.0f) };
    }

    if (withBars)
    {
        // Bars run from a gap after the text to the right margin, at most 60 wide in a strip and
        // 120 in a wide panel, and the gap also caps each bar's width. Names need a wide panel, a
        // knob of at least 46 and a bar area of at least 45.
        const float barX = textX + textWidth + gap;
        const float barAreaWidth = std::max (std::min (x0 + usable - barX, largestBarArea), 0.0f);
        const Rectangle<float> barArea = isStrip ? Rectangle<float> { barX, y + 3.0f, barAreaWidth, std::max (h - 6.0f, 0.0f) }
                                                 : Rectangle<float> { barX, y + 4.0f, barAreaWidth, std::max (knobSize - 2.0f, 0.0f) };
        const bool withNames = ! isStrip && knobSize >= 46.0f && barAreaWidth >= 45.0f;
        placeBars (parts, barArea, withNames, gap);
    }
    return parts;
}

// Tall: label, knob, value and bars stacked in one centred column.
ReaperEmbed::Parts tallAt (Rectangle<float> area)
{
    ReaperEmbed::Parts parts;
    parts.layout = fam::ReaperVista::tall;
    parts.stacked = true;
    const float x = area.getX() + 4.0f, y = area.getY() + 4.0f;
    const float w = std::max (area.getWidth() - 8.0f, 0.0f);
    const float h = area.getHeight() - 8.0f;
    parts.compactLabel = w < 44.0f;

    parts.label = { x, y, w, std::min (h, 11.0f) };
    // The knob spans the column but leaves 24 units for label and value, and is never under 12.
    const float knobSize = std::max (std::min (w, h - 24.0f), 12.0f);
    parts.bigKnob = knobSize >= 44.0f;
    parts.knob = { x + (w - knobSize) / 2.0f, parts.label.getBottom(), knobSize, knobSize };
    const float rest = h - parts.label.getHeight() - knobSize;
    parts.value = { x, parts.knob.getBottom(), w, std::min (rest, 13.0f) };

    // Bars only when a knob as wide as the column still leaves 24 units.
    if (h - 24.0f - w >= 24.0f)
    {
        // Example: w = 102 needs h ≥ 150; there the label 11, knob 102 and value 13 leave 24, the
        // gap takes 4 and the bars 20, under the 34 that names need.
        const float gap = std::min (rest - parts.value.getHeight(), 4.0f);
        const float barHeight = rest - parts.value.getHeight() - gap;
        const bool withNames = barHeight >= 34.0f;
        placeBars (parts, { x, parts.value.getBottom() + gap, w, juce::jlimit (0.0f, 60.0f, barHeight) }, withNames, 8.0f);
    }
    return parts;
}

// The arrangement at design size.
ReaperEmbed::Parts partsAt (Rectangle<float> area, Layout layout)
{
    return layout == fam::ReaperVista::tall ? tallAt (area) : stripOrWideAt (area, layout);
}

// A rectangle enlarged by zoom about a point; empty ones stay as they are.
Rectangle<float> zoomed (Rectangle<float> r, juce::Point<float> about, float zoom)
{
    // Empty parts keep their place and size, so isDrawn still rejects them.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return r;
    return { about.x + (r.getX() - about.x) * zoom, about.y + (r.getY() - about.y) * zoom, r.getWidth() * zoom,
             r.getHeight() * zoom };
}

// Perceived brightness of a colour, 0..1.
float brightnessOf (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // White gives 1, pure green about 0.83, pure blue about 0.26.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour borderColour (juce::Colour background)
{
    // Bright backgrounds get a border 20 % darker with the same alpha, dark ones a brighter one.
    if (brightnessOf (background) > 0.5f)
        return juce::Colour::fromFloatRGBA (background.getFloatRed() * 0.8f, background.getFloatGreen() * 0.8f,
                                            background.getFloatBlue() * 0.8f, background.getFloatAlpha());
    return background.brighter (0.25f);
}

// The track of the knob and the bars: panel2 a little closer to white.
juce::Colour trackColour()
{
    // Each channel keeps 0.9259259 of its distance from 255: 40 becomes about 55.9, rounded to 56.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) * 0.9259259f); };
    const auto c = ui::panel2;
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

juce::Point<float> onCircle (juce::Point<float> centre, float distance, float angle)
{
    // Clockwise from twelve o'clock with y growing downwards: 0 lies straight above the centre,
    // π/2 to its right.
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

bool isDrawn (Rectangle<float> r) { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }
} // namespace

// processor is read on every paint, hit test and state key, so it must stay valid while this panel
// exists.
ReaperEmbed::ReaperEmbed (juce::String pluginName, TolvexAudioProcessor* owner)
    : fam::ReaperVista (std::move (pluginName)), processor (owner)
{
}

ReaperEmbed::Parts ReaperEmbed::partsFor (Rectangle<float> bounds)
{
    const auto inner = bounds.reduced (3.0f);
    const Layout layout = bounds.getHeight() < 40.0f                     ? strip
                          : bounds.getWidth() >= 1.5f * bounds.getHeight() ? wide
                                                                           : tall;
    if (layout == strip)
        return partsAt (inner, layout);

    // Example: 600 × 128 has inner 594 × 122 and zoom min(2.475, 1.906), so it is laid out on
    // about 311.6 × 64 and scaled up; 300 × 60 gets 0.84 and is used as it is. Tall panels zoom by
    // width alone; strips never zoom.
    const float zoom = layout == wide ? std::min (inner.getWidth() / kWideDesignWidth, inner.getHeight() / kWideDesignHeight)
                                      : inner.getWidth() / kTallDesignWidth;
    if (zoom <= 1.0f)
        return partsAt (inner, layout);

    const auto about = inner.getTopLeft();
    auto parts = partsAt (inner.withSize (inner.getWidth() / zoom, inner.getHeight() / zoom), layout);
    for (auto* r : { &parts.knob, &parts.label, &parts.value })
        *r = zoomed (*r, about, zoom);
    for (size_t i = 0; i < 3; ++i)
    {
        parts.bars[i] = zoomed (parts.bars[i], about, zoom);
        parts.barLabels[i] = zoomed (parts.barLabels[i], about, zoom);
    }
    parts.scale = zoom;
    return parts;
}

float ReaperEmbed::raw (const juce::String& id) const
{
    // The parameter's plain value, read atomically; every id used here must exist in the tree.
    return processor->apvts.getRawParameterValue (id)->load (std::memory_order_relaxed);
}

float ReaperEmbed::bandWork (int band) const
{
    if (raw (pid::bypass) > 0.5f)
        return 0.0f;

    const double mix = raw (pid::mezcla);
    const double level = processor->bandLevel[(size_t) band].load (std::memory_order_relaxed);
    const double melt = raw (pid::band (band, "fundir")) / 100.0;
    const double heat = raw (pid::band (band, "calor"));
    const double even = raw (pid::band (band, "par")) / 100.0;
    const double hardness = raw (pid::dureza) / 100.0;
    const int type = (int) raw (pid::band (band, "tipo"));
    if (heat <= 0.0 || mix <= 0.0)
        return 0.0f;

    // Heat is treated as decibels: 20 gives (10 − 1) × 0.25 = 2.25. A near-zero drive leaves both
    // shares at 0.
    const double drive = (std::pow (10.0, heat / 20.0) - 1.0) * 0.25;
    const bool flat = drive < 1e-9;
    // How far the curve bends a signal of amplitude a, both polarities.
    const auto bend = [&] (double a)
    { return std::abs (tx::Shaper::curve (-a, drive, even, hardness, type) + a) + std::abs (tx::Shaper::curve (a, drive, even, hardness, type) - a); };

    const double m = juce::jlimit (0.0, 1.0, melt);
    // Unmelted work is the bend at a fixed amplitude of 0.5; melt hands that share over to the
    // bend at the measured level, capped at 4 and divided by twice that level.
    const double addShare = flat ? 0.0 : (1.0 - m) * bend (0.5);
    double meltShare = 0.0;
    if (! flat && m > 0.0 && level > 1e-6)
    {
        const double d = std::min (level, 4.0);
        meltShare = m * bend (d) / (2.0 * d);
    }

    // Nothing below −60 dBFS, full from −40 dBFS.
    double presence = 0.0;
    if (level > 0.0)
    {
        // Example: a level of 0.00316 is about −50 dBFS, giving presence 0.5.
        const double db = 20.0 * std::log10 (level);
        presence = db <= -100.0 ? 0.0 : juce::jlimit (0.0, 1.0, (db + 60.0) / 20.0);
    }

    const double z = 2.0 * (addShare + meltShare);
    // The square root lifts small bends, z = 0.25 showing as 0.5; with presence 0.5 and mix 100
    // that bar reads 0.25.
    const double shaped = z < 0.0 ? 0.0 : z > 1.0 ? 1.0 : std::sqrt (z);
    return (float) (shaped * presence * mix / 100.0);
}

juce::String ReaperEmbed::valueText (float mixPercent, bool compact)
{
    // Halves round up, as people read them.
    const long whole = mixPercent < 0.5f ? 0 : std::lround (mixPercent);
    return juce::String ((juce::int64) whole) + (compact ? "" : " %");
}

juce::String ReaperEmbed::stateKey()
{
    // A change under a tenth of a percent of mix or under 1/60 of a band's work leaves the key,
    // and so an optional repaint, unchanged.
    return juce::String::formatted ("%d|%d|%d|%d|%d|%d", juce::roundToInt (raw (pid::mezcla) * 10.0f),
                                    juce::roundToInt (60.0f * bandWork (0)), juce::roundToInt (60.0f * bandWork (1)),
                                    juce::roundToInt (60.0f * bandWork (2)), ui::themeGen.load(), ui::langEn() ? 1 : 0);
}

std::vector<fam::ReaperVista::Control> ReaperEmbed::controls (Rectangle<float> bounds)
{
    Control mix;
    mix.area = partsFor (bounds).knob;
    mix.param = processor->apvts.getParameter (pid::mezcla);
    // Wheel steps are in the parameter's own units: 1 per notch, 0.1 with Shift.
    mix.wheelStep = 1.0f;
    mix.fineWheelStep = 0.1f;
    return { mix };
}

void ReaperEmbed::draw (juce::Graphics& g, Rectangle<float> bounds)
{
    // While the theme generation is 0 the saved theme is loaded before any colour is read.
    if (ui::themeGen.load() == 0)
        ui::loadSavedTheme();

    const auto parts = partsFor (bounds);
    const auto track = trackColour();

    g.setColour (ui::bg);
    g.fillRect (bounds);
    g.setColour (borderColour (ui::bg));
    // Inset by half a unit so the 1-unit stroke stays within bounds.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f),
                            std::max (bounds.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);

    drawKnob (g, parts, track);
    drawTexts (g, parts);
    drawBars (g, parts, track);
}

void ReaperEmbed::drawKnob (juce::Graphics& g, const Parts& parts, juce::Colour track) const
{
    const auto* mix = processor->apvts.getParameter (pid::mezcla);
    const bool dragged = draggedParameter() == mix;
    const float v = mix->getValue();

    // A big knob keeps 7.5 units around the arc for the tick dots. Example: knob 50 gives r =
    // 17.5, thickness 2.5 and dots 22 from the centre, inside the knob's 25.
    const auto area = parts.knob.reduced (parts.bigKnob ? 7.5f : 1.5f);
    const float r = area.isEmpty() ? 0.0f : std::min (area.getWidth(), area.getHeight()) / 2.0f;
    const auto centre = parts.knob.getCentre();
    const float angle = kStartAngle + v * kSweep;
    const float thickness = juce::jlimit (2.5f, 4.5f, r * 0.11f);

    if (parts.bigKnob)
    {
        g.setColour (ui::textDim.withMultipliedAlpha (0.7f));
        for (int i = 0; i <= 10; ++i)
        {
            const auto at = onCircle (centre, r + 4.5f, kStartAngle + (float) i * kSweep / 10.0f);
            g.fillEllipse (at.x - 1.3f, at.y - 1.3f, 2.6f, 2.6f);
        }
    }

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, kStartAngle, kStartAngle + kSweep, true);
    g.setColour (track);
    g.strokePath (arc, stroke);
    // No value arc for a sweep of 0.01 radians or less, so a value at its start shows only the
    // track.
    if (v * kSweep > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, r, r, 0.0f, kStartAngle, angle, true);
        g.setColour (dragged ? ui::band[1].brighter (0.15f) : ui::band[1]);
        g.strokePath (value, stroke);
    }

    // The body covers 69 % of the arc radius; the pointer spans 25 % to 92 % of the body along the
    // value's angle.
    const float body = 0.69f * r;
    g.setColour (dragged ? ui::panel2.brighter (0.12f) : ui::panel2);
    g.fillEllipse (centre.x - body, centre.y - body, 2.0f * body, 2.0f * body);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (centre.x - body, centre.y - body, 2.0f * body, 2.0f * body, 1.0f);
    const float ring = std::max (body - 1.5f, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawEllipse (centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring, 1.0f);

    g.setColour (ui::text);
    g.drawLine ({ onCircle (centre, 0.25f * body, angle), onCircle (centre, 0.92f * body, angle) },
                juce::jlimit (2.0f, 3.2f, r * 0.08f));
}

void ReaperEmbed::drawTexts (juce::Graphics& g, const Parts& parts) const
{
    // Larger fonts only outside a strip and with a full label; every size also follows the zoom
    // scale.
    const bool large = parts.layout != strip && ! parts.compactLabel;
    const bool english = ui::langEn();

    if (isDrawn (parts.label))
    {
        g.setColour (ui::textDim);
        g.setFont (ui::bold ((large ? 9.5f : 8.5f) * parts.scale));
        const char* text = english ? "MIX" : parts.compactLabel ? "MEZ" : "MEZCLA";
        g.drawFittedText (text, parts.label.toNearestInt(),
                          parts.stacked ? juce::Justification::centred : juce::Justification::bottomLeft, 1, 0.6f);
    }

    if (isDrawn (parts.value))
    {
        g.setColour (ui::text);
        g.setFont (ui::mono ((large ? 12.5f : 10.0f) * parts.scale));
        // Centred in a tall column, at the top under a label, otherwise centred vertically at the
        // left.
        const auto justification = parts.stacked          ? juce::Justification::centred
                                   : isDrawn (parts.label) ? juce::Justification::topLeft
                                                           : juce::Justification::centredLeft;
        g.drawFittedText (valueText (raw (pid::mezcla), parts.compactLabel), parts.value.toNearestInt(), justification, 1, 0.6f);
    }
}

void ReaperEmbed::drawBars (juce::Graphics& g, const Parts& parts, juce::Colour track) const
{
    const bool english = ui::langEn();
    for (int i = 0; i < 3; ++i)
    {
        const auto bar = parts.bars[(size_t) i];
        if (! isDrawn (bar))
            continue;

        // Corners never exceed half the bar's width, so a narrow bar ends in semicircles.
        const float radius = std::min (2.5f * parts.scale, bar.getWidth() / 2.0f);
        g.setColour (track);
        g.fillRoundedRectangle (bar, radius);

        // The smallest fill is a square: any activity shows as a dot at least.
        const float work = bandWork (i);
        // Work at or under 0.002 shows only the track.
        if (work > 0.002f)
        {
            g.setColour (ui::band[i]);
            g.fillRoundedRectangle (bar.withTop (bar.getBottom() - std::max (work * bar.getHeight(), bar.getWidth())), radius);
        }

        const auto label = parts.barLabels[(size_t) i];
        if (isDrawn (label))
        {
            g.setColour (ui::textDim);
            g.setFont (ui::bold (8.0f * parts.scale));
            const auto& names = parts.narrowBars ? (english ? kBandEnShort : kBandEsShort) : (english ? kBandEn : kBandEs);
            g.drawFittedText (names[i], label.toNearestInt(), juce::Justification::centred, 1, 0.6f);
        }
    }
}
