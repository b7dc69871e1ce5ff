#pragma once

#include "PeakFollower.h"

#include <algorithm>
#include <cmath>

namespace tx
{

// One band's upward compressor: raises quiet passages by up to the LIFT
// amount, from -6 dBFS down, and fades out near the noise floor so hiss is
// not pulled up. The gain is recomputed every 32 samples and glides in
// straight segments in between, keeping the log and power out of the
// per-sample path. Its smoothed envelope doubles as the band's level
// reference for the ADD path.
class Lift
{
public:
    // Samples per gain segment; the caller's update samples must be this far apart.
    static constexpr int kSegment = 32;

    void prepare(double fs);

    // Hold of one and a half periods of the band's lowest frequency, so the
    // detector bridges the troughs of the slowest waveform the band carries.
    void setLowEdge(double fLow, double fs);

    void reset();

    // End of block: a detector envelope in the denormal range becomes 0.
    void flushDenormals() noexcept { detector.flushDenormals(); }

    // Level a band's detector listens to, from its INPUT-scaled values in the
    // band's coding domain (L/R, or M in ch0 and S in ch1) and its stereo mode
    // (0 L/R, 1 M+S, 2 MID, 3 SIDE): MID and SIDE hear only the part they shape.
    static double detectorInput(int mode, double ch0, double ch1, int numChannels) noexcept
    {
        if (numChannels < 2)
            return mode == 3 ? 0.0 : std::abs(ch0);
        switch (mode)
        {
            case 2: return std::abs(ch0);
            case 3: return std::abs(ch1);
            default: return std::max(std::abs(ch0), std::abs(ch1));
        }
    }

    // One sample. v: detector input (>= 0); update: true on every 32nd sample
    // (the engine's sample counter modulo 32 is 0), when a new gain segment
    // starts; liftDb: the smoothed LIFT amount, 0..12 dB. Returns the gain L.
    double process(double v, bool update, double liftDb) noexcept
    {
        smooth(detector.process(v));
        return stepGain(update, liftDb, smoothed);
    }

    // The two halves of process(), for a run of samples in two passes: with
    // the detector's new envelope e (detectorState(), which may be stepped
    // alongside other followers), the smoothed envelope's step, which it
    // returns; then the gain's step, where `at` is the smoothed envelope
    // smooth() gave for the same sample.
    [[gnu::always_inline]] double smooth(double e) noexcept
    {
        const double m = e > kFloor ? e : kFloor;
        smoothed = (smoothed - m) * c + m;
        return smoothed;
    }
    [[gnu::always_inline]] double stepGain(bool update, double liftDb, double at) noexcept
    {
        if (update)
            startSegment(liftDb, at);
        else
            gain += increment;
        return gain;
    }

    PeakFollower& detectorState() noexcept { return detector; }

    // Whether the gain is 1 and, while the LIFT amount stays at 0, stays 1.
    bool holdsUnity() const noexcept { return gain == 1.0 && targetGain == 1.0 && increment == 0.0; }

    // Smoothed envelope E, linear, never below 0.001.
    double envelope() const noexcept { return smoothed; }

    // Current gain L, linear.
    double currentGain() const noexcept { return gain; }

    // Whether silence in, with the LIFT amount liftDb holding still, leaves
    // every state as it is: no detector envelope, the smoothed envelope at
    // its floor for good and the gain on the target it would take next.
    bool atRest(double liftDb) const noexcept
    {
        return detector.isClear() && (smoothed - kFloor) * c + kFloor == smoothed && increment == 0.0
            && gain == targetGain && targetGain == targetFor(liftDb, smoothed);
    }

private:
    static constexpr double kFloor = 0.001; // -60 dBFS
    static constexpr double kDbPerNeper = 8.685889638065035; // 20 / ln 10

    // Inline, so that a caller's local copy of a Lift (kept in registers
    // through a run of samples) never has its address taken.
    void startSegment(double liftDb, double envelope) noexcept
    {
        // Start from where the previous segment was heading, so the glide
        // stays continuous and lands exactly on each target.
        const double previous = targetGain;
        gain = previous;
        targetGain = targetFor(liftDb, envelope);
        increment = (targetGain - previous) / kSegment;
    }
    // The gain a segment starting now, with the smoothed envelope at
    // `envelope`, heads for.
    static double targetFor(double liftDb, double envelope) noexcept
    {
        // No lift at the floor (-60 dBFS), where the guard below is 0.
        if (!(liftDb > 0.0) || envelope <= kFloor)
            return 1.0;
        // Decibels through the natural log and exponential, which cost less
        // than log10() and pow() and differ from them only in the last bits.
        const double level = kDbPerNeper * std::log(envelope);
        // Full lift from -50 dBFS up, none at -60 dBFS and below.
        const double guard = std::clamp((level + 60.0) / 10.0, 0.0, 1.0);
        const double liftUp = level < -6.0 ? std::min(0.37 * (-6.0 - level), liftDb) : 0.0;
        return std::exp(liftUp * guard / kDbPerNeper);
    }

    PeakFollower detector;
    double c = 0.0;
    double smoothed = kFloor;
    double gain = 1.0;
    double targetGain = 1.0;
    double increment = 0.0;
};

} // namespace tx
