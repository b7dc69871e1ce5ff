#pragma once

#include "Crossover.h"
#include "Settings.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tx
{

// The whole saturation process for one sample rate. A plain value object:
// prepare() while no audio runs, then process() on the audio thread with the
// settings record copied in before each call.
class Engine
{
public:
    // Least allowed ratio of each user edge to the one below it, in the order
    // xlow, mid_from, mid_to, xhigh, hi_to (entry 0 is never consulted).
    static constexpr std::array<double, 5> kEdgeRatio { 1.0, 1.0, 2.0, 1.0, 1.2599210498948732 };

    void prepare(double sampleRate);
    void reset();
    void process(double* const* channels, int numChannels, int numSamples);

    // Linear peak-follower envelope of one band (0..2) and channel (0..1),
    // valid after process().
    double envelope(int band, int channel) const { return env[(std::size_t) band][(std::size_t) channel]; }

    double sampleRate() const { return fs; }

    const Crossover& crossover() const { return xover; }

    Settings settings;

private:
    void updateCrossovers();

    double fs = 48000.0;
    Crossover xover;
    std::uint32_t sampleCounter = 0; // wraps at a multiple of the update interval
    std::array<std::array<double, 2>, 3> env {};
};

} // namespace tx
