#pragma once

#include <algorithm>

namespace tx
{

// A control value that glides linearly to each new target over a fixed number
// of samples, so parameter changes never click.
struct Smoothed
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    int countdown = 0;

    // Starts a ramp of n samples (n >= 1) from the current value. Setting the
    // target it already has leaves a running ramp alone, so the caller may
    // re-send the same value every block.
    void setTarget(double t, int n) noexcept
    {
        if (t == target)
            return;
        target = t;
        step = (target - current) / n;
        countdown = n;
    }

    // Moves one sample along the ramp. Returns true when the value changed on
    // this call, i.e. it was still ramping (the last step lands exactly on the
    // target and still counts); false once the ramp is over.
    bool advance() noexcept
    {
        if (countdown <= 0)
            return false;
        current += step;
        if (--countdown == 0)
            current = target;
        return true;
    }

    // Sets value and target at once, without a ramp.
    void jump(double t) noexcept
    {
        current = target = t;
        step = 0.0;
        countdown = 0;
    }

    bool isRamping() const noexcept { return countdown > 0; }
};

// Moves value by at most s toward target, landing on it rather than past it.
inline void slew(double& value, double target, double s) noexcept
{
    value = value < target ? std::min(value + s, target) : std::max(value - s, target);
}

} // namespace tx
