#pragma once

#include "KWeighting.h"

#include <array>
#include <cstdint>
#include <vector>

namespace render
{
// Gated integrated loudness of a mono or stereo signal per ITU-R BS.1770-4:
// K-weighted mean squares over 400 ms blocks overlapping by 75 %, an absolute
// gate at -70 LUFS and a relative gate 10 LU below the loudness of the blocks
// that pass it. Both channels weigh 1.
//
// The signal is kept as one energy figure per 100 ms step; each block is four
// consecutive steps, so any file length is measured without holding audio.
class LoudnessMeter
{
public:
    void prepare (double sampleRate, int numChannels);
    void process (const double* const* channels, int numSamples);

    // LUFS; minus infinity when no block passes the gates (silence, or a
    // signal shorter than one 400 ms block).
    double integratedLufs() const;

private:
    struct Step
    {
        double energy;       // K-weighted squares, summed over channels
        std::int64_t length; // samples
    };

    std::int64_t stepBoundary (std::int64_t index) const;

    std::array<KWeighting, 2> filter;
    int channels = 2;
    double rate = 48000.0;
    std::int64_t position = 0;
    std::int64_t stepStart = 0, stepEnd = 0;
    double energy = 0.0;
    std::vector<Step> steps;
};
} // namespace render
