#pragma once

#include "Pair.h"
#include "Shaper.h"
#include "Simd.h"
#include "Svf.h"
#include "TipoCurva.h"

namespace tx
{

// The steps of a band's run that treat every sample alike, over arrays that
// hold both channels of a sample side by side (2 count doubles). The AVX2
// level takes two samples per instruction, the AVX-512 level four where that
// is faster (its other kernels are the AVX2 ones); each value is computed
// with the same operations in the same order at every level, so every level
// gives the same bits.
struct BandKernels
{
    // The band's clean result per sample and channel, into both processed
    // and clean: y = x + (x L - x) f for a channel the stereo mode shapes,
    // x itself for one it leaves alone. L: LEVEL times the LIFT gain per
    // sample, in both lanes; f: the mode fade.
    void (*cleanOutputs)(const double* x, const double* levelLift, double modeFade, Lanes shaped, int count,
                         double* processed, double* clean) noexcept;

    // Adds the band's results times the SOLO gain G to the engine's sums:
    // processed to wet, clean to cleanSum and the crossover's band to
    // drySum (none while cleanSum is null: clean is then not read).
    // midSide: the results are mid (channel 0) and side (channel 1) and go
    // back to left/right first.
    void (*collect)(const double* processed, const double* clean, const double* dry, bool midSide, double G,
                    int count, double* wet, double* cleanSum, double* drySum) noexcept;

    // A shaper's curve at its operating point and its drive k, for quotients().
    struct Curve
    {
        const TipoCurva::Deviation* deviation;
        double k;
        double invK; // 1 / k
    };

    // The antiderivative difference quotients (H[j] - H[j-1]) / (v[j] -
    // v[j-1]) of count samples, each sample's previous one at index -1 (v
    // and out hold samples 2 doubles apart, H 2 stride doubles apart). Where
    // a step is tiny, |k (v[j] - v[j-1])| <= 1e-4, the quotient cancels; the
    // mid-point deviation d(k (v[j] + v[j-1])/2)/k takes its place, as
    // TipoCurva::Deviation::dStable gives it: from the curve's series where
    // it reaches (nearZero), else from the curve's lane form (dLanes).
    // Returns whether any tiny step lies beyond the series' reach of a curve
    // without a lane form: the caller evaluates those mid-points.
    bool (*quotients)(const double* v, const double* H, int stride, const Curve& curve, int count,
                      double* out) noexcept;

    // The mid-point deviations d(k (v[j] + v[j-1])/2)/k of count samples
    // from the curve's series (v and out as for quotients()), for a run in
    // which quotients() would take every one from there: every step tiny
    // and every mid-point within the series' reach. Returns false as soon
    // as a sample is not such, leaving out partly written.
    bool (*seriesMidPoints)(const double* v, const Curve& curve, int count, double* out) noexcept;

    // MELT's fundamental gains of count samples and both channels: for each
    // envelope E, Shaper::fundamentalGain(row, min(drive E, 64)), the same
    // bits. envelopes and out may be the same array.
    void (*fundamentalGains)(const Shaper::GainRow& row, double drive, const double* envelopes, int count,
                             double* out) noexcept;

    // The harmonics h to add and the fundamental q the MELT part gives up,
    // per sample and channel, from ADD's (m < 1) and MELT's (m > 0) parts.
    struct Harmonics
    {
        const double* xn;      // ADD's copies; the previous sample's at index -1
        const double* xv;      // the band's inputs; likewise
        const double* a;       // ADD's deviations
        const double* d;       // MELT's deviations
        const double* F;       // MELT's fundamental gains
        const double* inverse; // 1 / ADD's normalisation, in both lanes
        double melt;           // m
        double addFundamental; // F0
        int count;
        double* h;
        double* q;
    };
    void (*harmonics)(const Harmonics& run) noexcept;

    // The shaped result per sample and channel: y = x + hf - t q, then
    // x + (y L - x) f, into processed. hf: the band-limited harmonics; t: the
    // type fade.
    void (*shapedOutputs)(const double* x, const double* hf, const double* q, const double* levelLift,
                          double typeFade, double modeFade, int count, double* processed) noexcept;

    // One band's harmonic filters over a run: its harmonics h (both
    // channels side by side) times the type fade, through the DC block and
    // the limit, in place.
    struct HarmonicFilters
    {
        SvfMap<Pair>* dcBlock;
        SvfMap<Pair>* limit;
        double fade;
        double* h;
    };
    // The harmonic filters of count bands (1 to 3) over length samples,
    // the bands' chains from sample to sample side by side, so that they
    // overlap; the AVX2 level runs two bands per instruction, the AVX-512
    // level three.
    void (*filterHarmonics)(const HarmonicFilters* bands, int count, int length) noexcept;

    static const BandKernels& at(simd::Level level) noexcept;
};

} // namespace tx
