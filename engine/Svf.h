#pragma once

#include "Pair.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace tx
{

// One state-variable filter section in topology-preserving (trapezoidal) form
// with Butterworth damping. The crossovers run it on both channels at once
// (SvfPair, below) with the coefficients it computes; the harmonic
// band-limiting filters and the sub-octave generator run one of its outputs
// with the step multiplied out (SvfMap, below).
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
    // The band-pass as h g (x - s2) + h s1 rather than (g (x - s2) + s1) h:
    // the same operations, with h g formed outside a run of samples, one
    // product fewer between the states and the next ones.
    double tick(double x) noexcept
    {
        const double bp = h * g * (x - s2) + h * s1;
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
        const Lanes bp = h * g * (x - s2) + h * s1;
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

// Which output of a section an SvfMap gives.
enum class SvfOutput
{
    lowPass,
    highPass
};

// One output of an SvfSection (per lane) with the step multiplied out: the
// new states and the output as sums of products of the states and the
// input, with coefficients worked out once from g, R2 and h. A state then
// waits on one product and two sums where tick() chains seven operations;
// the results differ from tick()'s by rounding only. The states are
// tick()'s s1 and s2. A default map has every lane idle: silent whatever
// comes in.
template <typename Lanes>
struct SvfMap
{
    Lanes a11 {}, a12 {}, b1 {}; // s1 after the step: a11 s1 + a12 s2 + b1 x
    Lanes a21 {}, a22 {}, b2 {}; // s2 after the step: a21 s1 + a22 s2 + b2 x
    Lanes c1 {}, c2 {}, d {};    // the output: c1 s1 + c2 s2 + d x
    Lanes s1 {};
    Lanes s2 {};

    // Every lane gives the section's output.
    void copyCoefficients(const SvfSection& section, SvfOutput output) noexcept
    {
        // bp = h (g x - g s2 + s1), lp = g bp + s2, hp = x - (R2 + g) bp - s2;
        // s1 becomes 2 bp - s1 and s2 becomes 2 lp - s2.
        const double g = section.g, h = section.h;
        const double gh = g * h;
        const double ggh = g * gh;
        const double k = (section.R2 + g) * h;
        const double kg = k * g;
        a11 = splat<Lanes>(2.0 * h - 1.0);
        a12 = splat<Lanes>(-2.0 * gh);
        b1 = splat<Lanes>(2.0 * gh);
        a21 = splat<Lanes>(2.0 * gh);
        a22 = splat<Lanes>(1.0 - 2.0 * ggh);
        b2 = splat<Lanes>(2.0 * ggh);
        const bool high = output == SvfOutput::highPass;
        c1 = splat<Lanes>(high ? -k : gh);
        c2 = splat<Lanes>(high ? kg - 1.0 : 1.0 - ggh);
        d = splat<Lanes>(high ? 1.0 - kg : ggh);
    }

    // One step: the output for x.
    [[gnu::always_inline]] Lanes step(Lanes x) noexcept
    {
        const Lanes y = (c1 * s1 + c2 * s2) + d * x;
        const Lanes next1 = a11 * s1 + (a12 * s2 + b1 * x);
        const Lanes next2 = a22 * s2 + (a21 * s1 + b2 * x);
        s1 = next1;
        s2 = next2;
        return y;
    }

    // step() for the lanes set in live; the others keep their state (and
    // their outputs mean nothing).
    [[gnu::always_inline]] Lanes step(Lanes x, LaneMask<Lanes> live) noexcept
    {
        const Lanes before1 = s1, before2 = s2;
        const Lanes y = step(x);
        s1 = select(live, s1, before1);
        s2 = select(live, s2, before2);
        return y;
    }

    // Lane `lane` takes the coefficients and states of lane 0 of one map.
    void setLane(int lane, const SvfMap<Pair>& one) noexcept
    {
        a11[lane] = one.a11[0];
        a12[lane] = one.a12[0];
        b1[lane] = one.b1[0];
        a21[lane] = one.a21[0];
        a22[lane] = one.a22[0];
        b2[lane] = one.b2[0];
        c1[lane] = one.c1[0];
        c2[lane] = one.c2[0];
        d[lane] = one.d[0];
        s1[lane] = one.s1[0];
        s2[lane] = one.s2[0];
    }

    void clear() noexcept { s1 = s2 = Lanes {}; }
    bool isClear() const noexcept
    {
        for (int i = 0; i < (int) (sizeof(Lanes) / sizeof(double)); ++i)
            if (s1[i] != 0.0 || s2[i] != 0.0)
                return false;
        return true;
    }

    void flushDenormals() noexcept
    {
        for (int i = 0; i < (int) (sizeof(Lanes) / sizeof(double)); ++i)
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
