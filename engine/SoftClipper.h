#pragma once

#include <algorithm>
#include <cmath>

namespace tx
{

// The final soft clipper of one channel: linear up to 0.85 of the ceiling,
// then a hyperbolic knee that approaches the ceiling, anti-aliased with the
// antiderivative of the curve taken over each step.
class SoftClipper
{
public:
    // Clipped value of wet under the linear ceiling c (> 0); remembers wet.
    double process(double wet, double ceiling) noexcept
    {
        const double u = wet / ceiling;
        double y;
        double Fu = 0.0;
        double FuCeiling = 0.0; // 0: F(u) not taken on this sample
        if (!valid)
            y = f(u);
        else
        {
            const double up = previous / ceiling;
            if (std::abs(u - up) <= 1e-7)
                y = f(0.5 * (u + up)); // the difference quotient would cancel
            else
            {
                // The previous sample's antiderivative is reused while the ceiling holds.
                const double Fp = ceiling == cachedCeiling ? cachedF : F(up);
                Fu = F(u);
                FuCeiling = ceiling;
                y = (Fu - Fp) / (u - up);
            }
        }
        remember(wet);
        cachedF = Fu;
        cachedCeiling = FuCeiling;
        return std::clamp(y, -1.0, 1.0) * ceiling;
    }

    // Keeps the memory current on samples whose clipped value is not needed.
    void remember(double wet) noexcept
    {
        previous = wet;
        valid = true;
        cachedCeiling = 0.0;
    }

    void reset() noexcept
    {
        previous = 0.0;
        valid = false;
        cachedCeiling = 0.0;
    }

    // The curve in ceiling units: v up to 0.85, then 1 - 0.15^2/(|v| - 0.7).
    static double f(double v) noexcept
    {
        const double a = std::abs(v);
        return a <= kKnee ? v : std::copysign(1.0 - kKneeSq / (a - 0.7), v);
    }

    // Its antiderivative, continuous at the knee.
    static double F(double v) noexcept
    {
        const double a = std::abs(v);
        return a <= kKnee ? 0.5 * v * v : a - kKneeSq * std::log(a - 0.7) - 0.5314351996599324;
    }

private:
    static constexpr double kKnee = 0.85;
    static constexpr double kKneeSq = 0.0225; // 0.15^2

    double previous = 0.0;   // previous wet sample
    bool valid = false;
    double cachedF = 0.0;       // F(previous / cachedCeiling)
    double cachedCeiling = 0.0; // 0: no cached value
};

} // namespace tx
