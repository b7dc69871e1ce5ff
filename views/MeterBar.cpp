#include "MeterBar.h"

#include "LookAndFeel.h"
#include "Texts.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSilenceDb = -100.0f; // what the audio thread starts a fresh maximum from
constexpr float kBarFallDb = 1.5f;    // per tick
constexpr float kPeakFallDb = 1.0f;   // per tick, once the hold is over
constexpr int kHoldTicks = 30;
constexpr float kInfinityDb = -99.0f; // the readout shows −∞ at and below it

constexpr float kScaleBottomDb = -60.0f;
constexpr float kScaleTopDb = 6.0f;

constexpr float kTextHeight = 10.0f;
// A narrow meter squeezes its texts sideways rather than cutting them short.
constexpr float kMinTextScale = 0.6f;
constexpr float kCorner = 2.0f;

// The readout above 0 dB. The fixed cold colour is made for dark surfaces: as
// thin text on a light panel it all but vanishes, so there it takes a darker
// shade of the same hue.
juce::Colour overZeroText()
{
    return ui::panel.getPerceivedBrightness() > 0.5f ? ui::cold.darker (1.0f) : ui::cold;
}
} // namespace

MeterBar::MeterBar (const char* labelText) : label (labelText) {}

void MeterBar::takeFrom (std::atomic<float>& publishedDb)
{
    feed (publishedDb.exchange (kSilenceDb));
}

void MeterBar::feed (float publishedDb)
{
    levelDb = std::max (levelDb - kBarFallDb, publishedDb);
    if (publishedDb >= peakDb)
    {
        peakDb = publishedDb;
        hold = kHoldTicks;
    }
    else if (hold < 1)
    {
        peakDb -= kPeakFallDb;
    }
    else
    {
        --hold;
    }
    const auto now = shown();
    if (! (now == onScreen))
    {
        onScreen = now;
        repaint();
    }
}

// A level below the scale fills nothing and a peak below it has no tick, so
// a meter at rest shows the same whatever its values go on falling to.
MeterBar::Shown MeterBar::shown() const
{
    return { fraction (levelDb), levelDb > 0.0f, peakDb > kScaleBottomDb ? fraction (peakDb) : -1.0f, readout(), peakDb > 0.0f };
}

bool MeterBar::Shown::operator== (const Shown& o) const
{
    return fill == o.fill && fillCold == o.fillCold && tick == o.tick && readout == o.readout && readoutCold == o.readoutCold;
}

juce::String MeterBar::readout() const
{
    if (peakDb <= kInfinityDb)
        return juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e"); // U+2212 U+221E
    return ui::fmtNum (peakDb, 1, false);
}

float MeterBar::fraction (float db)
{
    return juce::jlimit (0.0f, 1.0f, (db - kScaleBottomDb) / (kScaleTopDb - kScaleBottomDb));
}

MeterBar::Layout MeterBar::layout() const
{
    return getWidth() > getHeight() ? horizontalLayout() : verticalLayout();
}

// Label at the left, readout at the right, a thin track between them.
MeterBar::Layout MeterBar::horizontalLayout() const
{
    auto area = getLocalBounds();
    Layout l { true, {}, {}, {} };
    l.label = area.removeFromLeft (std::min (30, area.getWidth()));
    l.readout = area.removeFromRight (std::min (40, area.getWidth()));
    const auto lane = area.withTrimmedLeft (4).withTrimmedRight (4);
    l.track = lane.withSizeKeepingCentre (lane.getWidth(), std::min (6, lane.getHeight()));
    return l;
}

// Label at the top, readout at the bottom, a wider track between them.
MeterBar::Layout MeterBar::verticalLayout() const
{
    auto area = getLocalBounds();
    Layout l { false, {}, {}, {} };
    l.label = area.removeFromTop (std::min (14, area.getHeight()));
    l.readout = area.removeFromBottom (std::min (16, area.getHeight()));
    const auto lane = area.withTrimmedTop (2).withTrimmedBottom (2);
    l.track = lane.withSizeKeepingCentre (std::min (12, lane.getWidth()), lane.getHeight());
    return l;
}

juce::Rectangle<float> MeterBar::upTo (const Layout& l, float f)
{
    const auto t = l.track.toFloat();
    return l.horizontal ? t.withWidth (t.getWidth() * f) : t.withTrimmedTop (t.getHeight() * (1.0f - f));
}

// Whole-pixel positions keep the thin lines crisp.
juce::Rectangle<float> MeterBar::across (const Layout& l, float f, float thickness, float overhang)
{
    const auto t = l.track.toFloat();
    if (l.horizontal)
    {
        const float x = std::round (t.getX() + f * t.getWidth() - thickness * 0.5f);
        return { x, t.getY() - overhang, thickness, t.getHeight() + 2.0f * overhang };
    }
    const float y = std::round (t.getBottom() - f * t.getHeight() - thickness * 0.5f);
    return { t.getX() - overhang, y, t.getWidth() + 2.0f * overhang, thickness };
}

void MeterBar::paint (juce::Graphics& g)
{
    const auto l = layout();
    paintTexts (g, l);
    if (l.track.isEmpty())
        return;
    paintBar (g, l);
    paintMarks (g, l);
}

void MeterBar::paintTexts (juce::Graphics& g, const Layout& l) const
{
    g.setColour (ui::textDim);
    g.setFont (ui::bold (kTextHeight));
    g.drawFittedText (label, l.label, l.horizontal ? juce::Justification::centredLeft : juce::Justification::centred,
                      1, kMinTextScale);

    g.setColour (peakDb > 0.0f ? overZeroText() : ui::text);
    g.setFont (ui::mono (kTextHeight));
    g.drawFittedText (readout(), l.readout, l.horizontal ? juce::Justification::centredRight : juce::Justification::centred,
                      1, kMinTextScale);
}

void MeterBar::paintBar (juce::Graphics& g, const Layout& l) const
{
    g.setColour (ui::panel2);
    g.fillRoundedRectangle (l.track.toFloat(), kCorner);

    const float f = fraction (levelDb);
    if (f <= 0.0f)
        return;
    g.setColour (levelDb > 0.0f ? ui::cold : ui::text.withAlpha (0.85f));
    g.fillRoundedRectangle (upTo (l, f), kCorner);
}

void MeterBar::paintMarks (juce::Graphics& g, const Layout& l) const
{
    // A peak below the scale has nothing to mark; its tick would only sit on
    // the empty end of the bar.
    if (peakDb > kScaleBottomDb)
    {
        g.setColour (ui::text);
        g.fillRect (across (l, fraction (peakDb), 2.0f, 1.0f));
    }
    g.setColour (ui::textDim.withAlpha (0.5f));
    g.fillRect (across (l, fraction (0.0f), 1.0f, 3.0f));
}
