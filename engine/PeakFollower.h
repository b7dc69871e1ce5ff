#pragma once

#include "Pair.h"

#include <cmath>
#include <immintrin.h>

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

    // process() for AVX-512 callers: the same arithmetic, with the lanes'
    // conditions in mask registers. The vector selects above become blends
    // that reach only the first 16 vector registers, and the moves into them
    // cost more than the arithmetic; mask blends reach all 32. The count's
    // floor at 0 is a maximum: vmaxpd takes down where down > 0 and 0
    // otherwise, as the select does.
    [[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] Quad processAvx512(Quad v) noexcept
    {
        const __mmask8 rising = _mm256_cmp_pd_mask((__m256d) envelope, (__m256d) v, _CMP_LT_OS);
        const __mmask8 moving = rising | _mm256_cmp_pd_mask((__m256d) counter, _mm256_set1_pd(1.0), _CMP_LT_OS);
        const Quad coefficient = (Quad) _mm256_mask_blend_pd(rising, (__m256d) release, (__m256d) attack);
        const Quad moved = (envelope - v) * coefficient + v;
        envelope = (Quad) _mm256_mask_blend_pd(moving, (__m256d) envelope, (__m256d) moved);
        const Quad down = (Quad) _mm256_max_pd((__m256d) (counter - splat<Quad>(1.0)), _mm256_setzero_pd());
        counter = (Quad) _mm256_mask_blend_pd(rising, (__m256d) down, (__m256d) hold);
        return envelope;
    }
};

} // namespace tx
