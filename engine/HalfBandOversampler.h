#pragma once

#include "FirKernels.h"
#include "Pair.h"
#include "Simd.h"

#include <array>
#include <vector>

namespace tx
{

// 2^stages oversampling of one or two channels by cascaded 2x half-band FIR
// stages, each an interpolator going up and a decimator coming down. Every
// output is summed in the same order as a direct-form half-band filter with
// a shifting delay line (the symmetric pairs from the outer taps inwards,
// then the centre tap), but a block at a time, several outputs at once.
class HalfBandOversampler
{
public:
    // One stage's filters: odd-length half-band FIRs whose taps at odd
    // distances from the centre are zero (only the others are read).
    struct StageDesign
    {
        std::vector<double> up;
        std::vector<double> down;
    };

    // Builds the stages for blocks of up to maxBlock input samples and clears
    // them. Allocates: call while no audio runs.
    void prepare(const std::vector<StageDesign>& designs, int maxBlock, simd::Level level = simd::available());

    // Clears every filter memory.
    void reset() noexcept;

    // Whether every filter memory holds silence, so silence in gives
    // silence out and leaves them so.
    bool atRest() const noexcept;

    // Upsamples n (<= maxBlock) samples of c (1 or 2) channels and returns the
    // channels at the top rate, n * factor() samples each, to be processed in place.
    double* const* processUp(const double* const* in, int c, int n) noexcept;

    // Brings the top-rate channels back down into out: n samples of c channels.
    void processDown(double* const* out, int c, int n) noexcept;

    int factor() const noexcept { return 1 << (int) stages.size(); }

    // Delay from input to output in input samples: each linear-phase filter
    // delays by its order's half at its stage's top rate, and a fractional
    // delay at the end rounds the sum up to a whole number of samples.
    double latency() const noexcept { return filterLatency() + alignment.delay; }

private:
    // One direction of one stage for one channel: the even-numbered taps,
    // the centre tap and the memory of past inputs.
    struct HalfBand
    {
        std::vector<double> taps; // taps 0, 2, 4 .. of the filter, up to the centre
        double centre = 0.0;
        int order = 0; // Q: the filter spans 2Q + 1 taps at the high rate
        std::vector<double> history; // Q past inputs, then the new ones
        std::vector<double> delayed; // the decimator's odd inputs: (Q + 1)/2 past ones, then the new
        std::vector<double> sums;

        void build(const std::vector<double>& fir, int maxInputs);
        void clear() noexcept;
    };

    struct Stage
    {
        std::array<HalfBand, 2> up, down;
        std::array<std::vector<double>, 2> buffer; // the stage's top-rate samples
        std::array<double*, 2> pointers {};
    };

    // A first-order Thiran all-pass at the host rate: a delay of 0.618 to
    // 1.618 samples with a flat magnitude response, for the latency's fraction.
    struct FractionalDelay
    {
        double delay = 0.0; // 0: off
        double alpha = 0.0;
        std::array<double, 2> lastInput {};
        std::array<double, 2> lastOutput {};

        void setFor(double latency) noexcept;
        // n samples of each of c channels (1 or 2), in place.
        void process(double* const* x, int c, int n) noexcept;
    };

    double filterLatency() const noexcept;
    void upsample(HalfBand& f, const double* in, int n, double* out) noexcept;
    void downsample(HalfBand& f, const double* in, int n, double* out) noexcept;

    const FirKernels<double>* kernels = &FirKernels<double>::at(simd::Level::baseline);
    std::vector<Stage> stages;
    FractionalDelay alignment;
};

} // namespace tx
