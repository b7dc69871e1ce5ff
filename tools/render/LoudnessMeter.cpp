#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
namespace
{
double toLufs (double meanSquareSum)
{
    return -0.691 + 10.0 * std::log10 (meanSquareSum);
}
} // namespace

void LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    rate = sampleRate;
    channels = std::clamp (numChannels, 1, 2);
    for (auto& f : filter)
        f.prepare (rate);
    position = 0;
    energy = 0.0;
    steps.clear();
    stepStart = 0;
    stepEnd = stepBoundary (1);
}

// Steps start at whole samples nearest below k * 100 ms, so rates that are
// not a multiple of 10 Hz keep their blocks at exactly 400 ms on average.
std::int64_t LoudnessMeter::stepBoundary (std::int64_t index) const
{
    return (std::int64_t) std::floor ((double) index * rate / 10.0);
}

void LoudnessMeter::process (const double* const* x, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const double y = filter[(size_t) ch].process (x[ch][i]);
            energy += y * y;
        }
        if (++position == stepEnd)
        {
            steps.push_back ({ energy, stepEnd - stepStart });
            energy = 0.0;
            stepStart = stepEnd;
            stepEnd = stepBoundary ((std::int64_t) steps.size() + 1);
        }
    }
}

double LoudnessMeter::integratedLufs() const
{
    std::vector<double> blocks; // sum over channels of each block's mean square
    for (size_t j = 0; j + 4 <= steps.size(); ++j)
    {
        double e = 0.0;
        std::int64_t n = 0;
        for (size_t k = j; k < j + 4; ++k)
        {
            e += steps[k].energy;
            n += steps[k].length;
        }
        blocks.push_back (e / (double) n);
    }

    const auto gatedMean = [&blocks] (double gate, double& mean) {
        double sum = 0.0;
        int count = 0;
        for (const double z : blocks)
            if (toLufs (z) > gate)
            {
                sum += z;
                ++count;
            }
        mean = count > 0 ? sum / count : 0.0;
        return count > 0;
    };

    double mean = 0.0;
    if (! gatedMean (-70.0, mean))
        return -std::numeric_limits<double>::infinity();
    // Counted blocks pass both gates.
    gatedMean (std::max (-70.0, toLufs (mean) - 10.0), mean);
    return toLufs (mean);
}
} // namespace render
