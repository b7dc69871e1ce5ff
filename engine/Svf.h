#pragma once

#include "Pair.h"

#include <algorithm>
#include <cmath>

namespace tx
{

// One state-variable filter section in topology-preserving (trapezoidal) form
// with Butterworth damping. The sub-octave generator runs it as it is; the
// crossovers and the harmonic band-limiting filters run it on both channels
// at once (SvfPair, below) with the coefficients it computes.
struct SvfSection
{
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kSqrt2 = 1.414213562373095;

    double g = 0.0;
    double R2 = kSqrt2;
    double h = 1.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double hp = 0.0; // last high-pass output

    // Cutoff f at rate fs; f is limited to 5 Hz .. 0.49 fs.
    void setCutoff(double f, double fs) noexcept
    {
        const double fc = std::clamp(f, 5.0, 0.49 * fs);
        g = std::tan(kPi * fc / fs);
        R2 = kSqrt2;
        h = 1.0 / (1.0 + g * (g + R2));
    }

    // Runs one sample and returns the low-pass output; hp holds the high-pass one.
    double tick(double x) noexcept
    {
        const double bp = (g * (x - s2) + s1) * h;
        const double lp = g * bp + s2;
        hp = x - R2 * bp - lp;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        return lp;
    }

    double lowPass(double x) noexcept { return tick(x); }
    double highPass(double x) noexcept { tick(x); return hp; }

    void clear() noexcept { s1 = s2 = hp = 0.0; }

    void flushDenormals() noexcept
    {
        if (std::abs(s1) < 1e-30) s1 = 0.0;
        if (std::abs(s2) < 1e-30) s2 = 0.0;
    }
};

// The two channels of one SvfSection run together: the same coefficients and
// the same arithmetic in the same order, so each lane gives the bits the
// scalar section gives.
struct SvfPair
{
    // The three outputs of one step.
    struct Outputs
    {
        Pair lp;
        Pair bp;
        Pair hp;
    };

    Pair g = both(0.0);
    Pair R2 = both(SvfSection::kSqrt2);
    Pair h = both(1.0);
    Pair s1 {};
    Pair s2 {};

    void copyCoefficients(const SvfSection& other) noexcept
    {
        g = both(other.g);
        R2 = both(other.R2);
        h = both(other.h);
    }

    Outputs tick(Pair x) noexcept
    {
        const Pair bp = (g * (x - s2) + s1) * h;
        const Pair lp = g * bp + s2;
        const Pair hp = x - R2 * bp - lp;
        s1 = both(2.0) * bp - s1;
        s2 = both(2.0) * lp - s2;
        return { lp, bp, hp };
    }

    Pair lowPass(Pair x) noexcept { return tick(x).lp; }
    Pair highPass(Pair x) noexcept { return tick(x).hp; }
    Pair allPass(Pair x) noexcept { return x - both(2.0) * R2 * tick(x).bp; }

    void clear() noexcept { s1 = s2 = Pair {}; }

    void flushDenormals() noexcept
    {
        for (int i = 0; i < 2; ++i)
        {
            if (std::abs(s1[i]) < 1e-30) s1[i] = 0.0;
            if (std::abs(s2[i]) < 1e-30) s2[i] = 0.0;
        }
    }
};

} // namespace tx
