#pragma once

#include <cmath>

// The loudness pre-filter (high shelf then high pass) in transposed direct
// form II, designed at the host rate from its analogue prototypes.
class KWeighting
{
public:
    void prepare (double fs) noexcept
    {
        constexpr double pi = 3.141592653589793;
        {
            const double K = std::tan (pi * 1681.974450955533 / fs);
            const double Vh = 1.5848647011308556, Vb = 1.2587209302325617, Q = 0.7071752369554196;
            const double a0 = 1.0 + K / Q + K * K;
            shelf = { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                      2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
        }
        {
            const double K = std::tan (pi * 38.13547087602444 / fs);
            const double Q = 0.5003270373238773;
            const double a0 = 1.0 + K / Q + K * K;
            highPass = { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
        }
        clear();
    }

    void clear() noexcept { shelf.clear(); highPass.clear(); }

    // Every state is zero: zero input gives zero output and leaves it so.
    bool atRest() const noexcept { return shelf.atRest() && highPass.atRest(); }

    // Sets states below 1e-200 to zero. With flush-to-zero arithmetic, zero
    // input would otherwise leave them cycling just above the smallest
    // normal number for ever. Such a state's square underflows to zero, and
    // it is far below the rounding step of any input a single-precision
    // host can send, so no output changes.
    void flushTiny() noexcept { shelf.flushTiny(); highPass.flushTiny(); }

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;

        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
        void clear() noexcept { z1 = z2 = 0; }
        bool atRest() const noexcept { return z1 == 0.0 && z2 == 0.0; }
        void flushTiny() noexcept
        {
            if (std::abs (z1) < 1e-200 && std::abs (z2) < 1e-200)
                clear();
        }
    };

    Biquad shelf, highPass;
};
