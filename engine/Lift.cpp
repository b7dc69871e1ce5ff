#include "Lift.h"

#include <algorithm>
#include <cmath>

namespace tx
{

void Lift::prepare(double fs)
{
    detector.setTimes(0.0005, 0.2, fs);
    c = std::exp(-1.0 / (0.02 * fs));
    reset();
}

void Lift::setLowEdge(double fLow, double fs)
{
    detector.setHold((int) std::lround(1.5 * fs / fLow));
}

void Lift::reset()
{
    detector.clear();
    smoothed = kFloor;
    gain = targetGain = 1.0;
    increment = 0.0;
}

void Lift::startSegment(double liftDb) noexcept
{
    // Start from where the previous segment was heading, so the glide stays
    // continuous and lands exactly on each target.
    const double previous = targetGain;
    gain = previous;
    targetGain = 1.0;
    if (liftDb > 0.0)
    {
        const double level = 20.0 * std::log10(smoothed);
        // Full lift from -50 dBFS up, none at -60 dBFS and below.
        const double guard = std::clamp((level + 60.0) / 10.0, 0.0, 1.0);
        const double liftUp = level < -6.0 ? std::min(0.37 * (-6.0 - level), liftDb) : 0.0;
        targetGain = std::pow(10.0, liftUp * guard / 20.0);
    }
    increment = (targetGain - previous) / kSegment;
}

} // namespace tx
