#pragma once

#include "Pair.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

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
    // Whether silence in gives silence out and leaves the states as they are.
    bool isClear() const noexcept { return s1 == 0.0 && s2 == 0.0; }

    void flushDenormals() noexcept
    {
        if (std::abs(s1) < 1e-30) s1 = 0.0;
        if (std::abs(s2) < 1e-30) s2 = 0.0;
    }
};

// 2 a - b lane by lane. The doubling is exact, so the fused multiply-
// subtract, which rounds once, gives the bits of the plain form, which
// rounds once after it: one instruction instead of two where the
// instruction set has it (Fused: only in code compiled for FMA).
template <bool Fused, typename Lanes>
[[gnu::always_inline]] inline Lanes twiceMinus(Lanes a, Lanes b) noexcept
{
    if constexpr (!Fused)
        return 2.0 * a - b;
#if defined(__clang__)
    else
        return __builtin_elementwise_fma(a, splat<Lanes>(2.0), -b);
#else
    else if constexpr (sizeof(Lanes) == sizeof(Pair))
        return __builtin_ia32_vfmsubpd(a, both(2.0), b);
    else if constexpr (sizeof(Lanes) == sizeof(Quad))
        return __builtin_ia32_vfmsubpd256(a, splat<Lanes>(2.0), b);
    else // an Oct, in code compiled for AVX-512: every lane, the current rounding
        return __builtin_ia32_vfmsubpd512_mask(a, splat<Lanes>(2.0), b, (unsigned char) 0xff, 4);
#endif
}

// Several lanes (channels, or channels of several signals) of one
// SvfSection run together: the same coefficients and the same arithmetic in
// the same order, so each lane gives the bits the scalar section gives.
template <typename Lanes>
struct SvfLanes
{
    static constexpr int kLanes = (int) (sizeof(Lanes) / sizeof(double));

    // The three outputs of one step.
    struct Outputs
    {
        Lanes lp;
        Lanes bp;
        Lanes hp;
    };

    Lanes g = splat<Lanes>(0.0);
    Lanes R2 = splat<Lanes>(SvfSection::kSqrt2);
    Lanes h = splat<Lanes>(1.0);
    Lanes twiceR2 = splat<Lanes>(2.0 * SvfSection::kSqrt2); // 2 R2 (exact), for the all-pass
    Lanes s1 {};
    Lanes s2 {};

    void copyCoefficients(const SvfSection& other) noexcept
    {
        g = splat<Lanes>(other.g);
        R2 = splat<Lanes>(other.R2);
        h = splat<Lanes>(other.h);
        twiceR2 = 2.0 * R2;
    }

    // Lanes first .. first + count - 1 take other's coefficients.
    void copyCoefficients(const SvfSection& other, int first, int count) noexcept
    {
        for (int i = first; i < first + count; ++i)
        {
            g[i] = other.g;
            R2[i] = other.R2;
            h[i] = other.h;
        }
        twiceR2 = 2.0 * R2;
    }

    // One step; Fused: the state updates through twiceMinus<true>() (the
    // same bits), only in code compiled for FMA.
    template <bool Fused = false>
    [[gnu::always_inline]] Outputs tick(Lanes x) noexcept
    {
        const Lanes bp = (g * (x - s2) + s1) * h;
        const Lanes lp = g * bp + s2;
        const Lanes hp = x - R2 * bp - lp;
        s1 = twiceMinus<Fused>(bp, s1);
        s2 = twiceMinus<Fused>(lp, s2);
        return { lp, bp, hp };
    }

    // tick() for the lanes set in live; the others keep their state (and
    // their outputs mean nothing).
    template <bool Fused = false>
    [[gnu::always_inline]] Outputs tick(Lanes x, LaneMask<Lanes> live) noexcept
    {
        const Lanes before1 = s1, before2 = s2;
        const Outputs out = tick<Fused>(x);
        s1 = select(live, s1, before1);
        s2 = select(live, s2, before2);
        return out;
    }

    template <bool Fused = false>
    [[gnu::always_inline]] Lanes allPass(Lanes x, LaneMask<Lanes> live) noexcept
    {
        return x - twiceR2 * tick<Fused>(x, live).bp;
    }

    [[gnu::always_inline]] Lanes lowPass(Lanes x) noexcept { return tick(x).lp; }
    [[gnu::always_inline]] Lanes highPass(Lanes x) noexcept { return tick(x).hp; }
    template <bool Fused = false>
    [[gnu::always_inline]] Lanes allPass(Lanes x) noexcept { return x - twiceR2 * tick<Fused>(x).bp; }

    void clear() noexcept { s1 = s2 = Lanes {}; }
    bool isClear() const noexcept
    {
        for (int i = 0; i < kLanes; ++i)
            if (s1[i] != 0.0 || s2[i] != 0.0)
                return false;
        return true;
    }

    void flushDenormals() noexcept
    {
        for (int i = 0; i < kLanes; ++i)
        {
            if (std::abs(s1[i]) < 1e-30) s1[i] = 0.0;
            if (std::abs(s2[i]) < 1e-30) s2[i] = 0.0;
        }
    }
};

// Both channels of one section.
using SvfPair = SvfLanes<Pair>;
// Two signals' channels through sections with the same coefficients.
using SvfQuad = SvfLanes<Quad>;

} // namespace tx
