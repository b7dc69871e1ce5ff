/*
 * Places the display bins once at fixed log-spaced centres. For each rate and FFT size, reset
 * decides per bin whether it takes the loudest FFT bin it spans or interpolates between two, and
 * puts all values back to the floor; update then folds in each frame.
 */
#include "SpectrumBins.h"

#include <algorithm>
#include <cmath>

// Centres by repeated multiplication from 20 Hz; the rate only changes how
// they map onto the FFT (reset).
SpectrumBins::SpectrumBins()
{
    double centre = kLowestHz;
    for (auto& bin : bins)
    {
        bin.centre = centre;
        bin.lower = centre * kLowerRatio;
        bin.upper = centre * kUpperRatio;
        centre *= kStepRatio;
    }
}

void SpectrumBins::reset (double rate, int fftSize) noexcept
{
    const double fftBinHz = rate / fftSize;
    const int half = fftSize / 2;
    for (auto& bin : bins)
    {
        // A bin spans FFT bins once it is at least one FFT bin wide. At 48 kHz and 4096 points an
        // FFT bin is about 11.7 Hz and a bin about 2.9 % of its centre, so bins from about 406 Hz
        // up span.
        if (bin.upper / fftBinHz - bin.lower / fftBinHz >= 1.0)
            spanFftBins (bin, fftBinHz, half);
        else
            placeBetweenFftBins (bin, fftBinHz, half);
        bin.value = kFloorDb;
    }
}

void SpectrumBins::spanFftBins (Bin& bin, double fftBinHz, int half) noexcept
{
    bin.interpolate = false;
    bin.first = std::clamp ((int) std::ceil (bin.lower / fftBinHz), 1, half - 1);
    // last never falls below first, so the max_element range in levelOf is never empty.
    bin.last = std::max (bin.first, std::min ((int) std::floor (bin.upper / fftBinHz), half - 1));
    bin.frac = 0.0;
}

// Below FFT bin 1 and above bin half − 2 the nearest end bin is read as it is.
void SpectrumBins::placeBetweenFftBins (Bin& bin, double fftBinHz, int half) noexcept
{
    bin.interpolate = true;
    const double position = bin.centre / fftBinHz;
    if (position < 1.0 || position > half - 2)
    {
        bin.first = position < 1.0 ? 1 : half - 2;
        bin.frac = 0.0;
    }
    else
    {
        bin.first = (int) std::floor (position);
        bin.frac = position - bin.first;
    }
}

void SpectrumBins::update (const double* magnitudes, double fallDb) noexcept
{
    for (auto& bin : bins)
        bin.value = std::max (levelOf (bin, magnitudes), bin.value - fallDb);
}

double SpectrumBins::levelOf (const Bin& bin, const double* magnitudes) noexcept
{
    if (bin.interpolate)
        return magnitudes[bin.first] + bin.frac * (magnitudes[bin.first + 1] - magnitudes[bin.first]);
    return *std::max_element (magnitudes + bin.first, magnitudes + bin.last + 1);
}
