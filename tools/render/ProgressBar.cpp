/*
 * Draws a throttled single-line progress bar on stderr, using carriage returns to overwrite it in
 * place. The constructor fixes the label and start time, update redraws only after the first-draw
 * delay and the redraw interval, and the destructor blanks the line, but only if something was
 * drawn.
 */
#include "ProgressBar.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>

namespace render
{
namespace
{
// The first draw comes 300 ms after construction, and later draws come at least 100 ms apart.
constexpr double kFirstDrawMs = 300.0, kRedrawMs = 100.0;
constexpr int kBarWidth = 30;
constexpr size_t kLabelWidth = 32;
} // namespace

ProgressBar::ProgressBar (bool isEnabled, std::string text)
    : enabled (isEnabled), label (std::move (text)), startMs (juce::Time::getMillisecondCounterHiRes())
{
    // Keeps the end of a long label. A 40-character name becomes "..." plus its last 29
    // characters, 32 in all.
    if (label.size() > kLabelWidth)
        label = "..." + label.substr (label.size() - (kLabelWidth - 3));
}

ProgressBar::~ProgressBar()
{
    // 72 spaces cover the drawn line: the label, brackets, 30-character bar and percentage take 70
    // characters.
    if (drawn)
        std::fprintf (stderr, "\r%*s\r", (int) kLabelWidth + kBarWidth + 10, "");
}

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // lastDrawMs starts at 0, so only the first-draw delay holds back the first draw.
    if (now - startMs < kFirstDrawMs || now - lastDrawMs < kRedrawMs)
        return;
    lastDrawMs = now;
    drawn = true;

    fraction = std::clamp (fraction, 0.0, 1.0);
    // The fraction is truncated: 0.5 fills 15 of the 30 cells and prints 50%.
    const int filled = (int) (fraction * kBarWidth);
    std::string bar (kBarWidth, '.');
    std::fill (bar.begin(), bar.begin() + filled, '#');
    std::fprintf (stderr, "\r%-*s [%s] %3d%%", (int) kLabelWidth, label.c_str(), bar.c_str(), (int) (fraction * 100.0));
    std::fflush (stderr);
}
} // namespace render
