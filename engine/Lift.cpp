/*
 * Sets up the lift's detector and 20 ms envelope smoothing for a sample rate and band edge, and
 * resets it to unity gain.
 */
#include "Lift.h"

#include <algorithm>
#include <cmath>

namespace tx
{

void Lift::prepare(double fs)
{
    detector.setTimes(0.0005, 0.2, fs);
    // At 48 kHz this gives exp(-1/960), about 0.99896.
    c = std::exp(-1.0 / (0.02 * fs));
    reset();
}

void Lift::setLowEdge(double fLow, double fs)
{
    // For example, fLow 100 Hz at 48 kHz holds 720 samples.
    detector.setHold((int) std::lround(1.5 * fs / fLow));
}

void Lift::reset()
{
    detector.clear();
    smoothed = kFloor;
    gain = targetGain = 1.0;
    increment = 0.0;
}

} // namespace tx
