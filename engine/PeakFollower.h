#pragma once

#include "Pair.h"

#include <cmath>

namespace tx
{

// Envelope follower with hold: rises with the attack coefficient, and only
// after the input has stayed below the envelope for `hold` samples does it
// fall with the release coefficient. The hold bridges the dips of a waveform
// so the envelope of a steady tone stays flat.
struct PeakFollower
{
    double attack = 0.0;
    double release = 0.0;
    int hold = 0;
    int counter = 0;
    double envelope = 0.0;

    // One-pole coefficients exp(-1/(tau fs)) for the two time constants.
    void setTimes(double attackSeconds, double releaseSeconds, double fs) noexcept
    {
        attack = std::exp(-1.0 / (attackSeconds * fs));
        release = std::exp(-1.0 / (releaseSeconds * fs));
    }

    void setHold(int samples) noexcept { hold = samples; }

    // v is a magnitude (>= 0). Returns the new envelope.
    double process(double v) noexcept
    {
        if (envelope < v)
        {
            counter = hold;
            envelope = (envelope - v) * attack + v;
        }
        else if (counter < 1)
            envelope = (envelope - v) * release + v;
        else
            --counter;
        return envelope;
    }

    void clear() noexcept
    {
        counter = 0;
        envelope = 0.0;
    }
    // Whether silence in leaves it as it is: no envelope and no hold.
    bool isClear() const noexcept { return envelope == 0.0 && counter < 1; }

    // In long silence the release would leave the envelope stuck in the
    // denormal range; called at the end of a block.
    void flushDenormals() noexcept
    {
        if (envelope < 1e-30)
            envelope = 0.0;
    }
};

// Up to four followers stepped together, one per lane of a Quad, without
// branches: each lane takes the same arithmetic as PeakFollower::process(),
// so it gives the bits its follower would. The hold counter runs as a double
// (a whole number, exact).
struct PeakFollowerLanes
{
    Quad attack {};
    Quad release {};
    Quad hold {};
    Quad counter {};
    Quad envelope {};

    void load(int lane, const PeakFollower& f) noexcept
    {
        attack[lane] = f.attack;
        release[lane] = f.release;
        hold[lane] = (double) f.hold;
        counter[lane] = (double) f.counter;
        envelope[lane] = f.envelope;
    }

    // Writes lane's state back into f.
    void store(int lane, PeakFollower& f) const noexcept
    {
        f.counter = (int) counter[lane];
        f.envelope = envelope[lane];
    }

    // v: a magnitude (>= 0) per lane. Returns the new envelopes.
    [[gnu::always_inline]] Quad process(Quad v) noexcept
    {
        const LaneMask<Quad> rising = envelope < v;
        // Released lanes are those not rising with no hold left.
        const LaneMask<Quad> moving = rising | (counter < splat<Quad>(1.0));
        const Quad moved = (envelope - v) * select(rising, attack, release) + v;
        envelope = select(moving, moved, envelope);
        // The count never goes below 0, where a released lane keeps it.
        const Quad down = counter - splat<Quad>(1.0), zero {};
        counter = select(rising, hold, down > zero ? down : zero);
        return envelope;
    }
};

} // namespace tx
