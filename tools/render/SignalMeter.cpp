/*
 * Collects loudness and level figures for one signal across a render. prepare resets the peaks and
 * sets up one true-peak detector per channel plus the loudness meter. process is called for each
 * block and updates the sample peak, the true peak and the loudness. finish must run before
 * figures, which converts the peaks to dBFS.
 */
#include "SignalMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
namespace
{
double toDb (double x)
{
    // Zero maps to minus infinity; 0.5 gives about -6.02 dB.
    return x > 0.0 ? 20.0 * std::log10 (x) : -std::numeric_limits<double>::infinity();
}
} // namespace

void SignalMeter::prepare (double sampleRate, int numChannels)
{
    // Clamped to 1 or 2 because only two true-peak detectors exist.
    channels = std::clamp (numChannels, 1, 2);
    samplePeak = 0.0;
    truePeak = 0.0f;
    for (auto& d : truePeakDetector)
        d.prepare (sampleRate);
    loudness.prepare (sampleRate, channels);
}

void SignalMeter::process (const double* const* x, int numSamples)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& detector = truePeakDetector[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
            samplePeak = std::max (samplePeak, std::abs (x[ch][i]));
        truePeak = std::max (truePeak, detector.process (x[ch], numSamples));
    }
    loudness.process (x, numSamples);
}

void SignalMeter::finish()
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& detector = truePeakDetector[(size_t) ch];
        // Feeds taps() + kShortTaps zero samples per channel, so samples still inside the
        // detector's delay reach its output.
        for (int i = 0; i < detector.taps() + tx::TruePeakDetector::kShortTaps; ++i)
            truePeak = std::max (truePeak, detector.process (0.0f));
    }
}

Figures SignalMeter::figures() const
{
    return { toDb (samplePeak), toDb ((double) truePeak), loudness.integratedLufs() };
}
} // namespace render
