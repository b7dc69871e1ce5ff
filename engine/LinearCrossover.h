#pragma once

#include "Crossover.h"
#include "Fft.h"
#include "PrefaultedMemory.h"
#include "Settings.h"

#include <array>
#include <memory>

namespace tx
{

// The linear-phase counterpart of Crossover: the same five split points, gap
// weights and outputs, each region with the magnitude Crossover gives it
// (the low-pass of its point after the high-passes of the points below, as
// Linkwitz-Riley magnitudes 1 / (1 + p^4) and p^4 / (1 + p^4) with
// p = tan(pi f / fs) / tan(pi fc / fs)), but with no phase at all: every
// output is a zero-phase filter of the input, delayed by latency() samples.
// The unprocessed output is the delayed input less the three bands, so the
// four add up to the delayed input exactly, however the filters are set.
//
// The filters run as fast convolution: frames of frameLength(fs) samples
// overlapping by three quarters, each filtered by multiplying its spectrum.
// Their zero-phase kernels reach 3/8 of a frame (halfDelay) either side,
// which for the lowest edge the parameters allow (40 Hz) leaves less than
// 1e-5 of the response beyond that reach; a frame's new quarter then leaves
// a quarter frame later, so the latency is 5/8 of a frame.
//
// The split points glide toward the record's edges once per frame (a 20 ms
// time constant); a frame whose filters moved is filtered with the previous
// frame's filters too and crossfades from those to its own over its length,
// so an edge move never steps. prepare() allocates; nothing else does.
class LinearCrossover
{
public:
    static constexpr int kPoints = Crossover::kPoints;
    using Split = Crossover::Split;

    // Samples per frame at rate fs: the least power of two whose 3/8 span
    // 62.5 ms (8192 at 44.1 and 48 kHz, 16384 at 88.2 and 96 kHz, ...), at
    // most 2^18 (enough up to 1.6 MHz).
    static int frameLength(double fs) noexcept;
    // The delay of every output behind the input, in samples at rate fs.
    static int latencyAt(double fs) noexcept { return frameLength(fs) / 8 * 5; }

    void prepare(double sampleRate);

    // Silences the history; the next frame takes the edges at once.
    void reset() noexcept;

    // The edges the split points glide toward from the next frame on.
    void update(const Settings& s) noexcept;

    // Splits n samples of two channels (x1 null: a lone channel, channel 1
    // silent); out[i] receives the splits of input sample i - latency().
    // A non-finite sample enters as 0. Returns whether the split points
    // moved during the call.
    bool processBlock(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept;

    int latency() const noexcept { return hop + halfDelay; }
    double frequency(int n) const noexcept { return hz[(std::size_t) n]; }
    double top() const noexcept { return topHz; }
    double gapWeight(int g) const noexcept { return weight[(std::size_t) g]; }

private:
    static constexpr int kBands = 3;
    using Masks = std::array<std::size_t, kBands>;

    // Where each buffer lies in the workspace, in doubles from its start.
    // Those the input reaches (history and ready) come first, side by side.
    struct Layout
    {
        // The last frame of input of both channels, rings written at `head`.
        std::array<std::size_t, 2> history {};
        // What the next hop plays: per output (low, mid, high, unprocessed)
        // and channel, hop samples each.
        std::array<std::array<std::size_t, 2>, 4> ready {};
        std::size_t inputEnd = 0; // where history and ready end
        // The bands' spectral weights, current and those of the frame before.
        Masks masks {}, previousMasks {};
        std::size_t spectrumRe = 0, spectrumIm = 0, workRe = 0, workIm = 0;
        std::size_t fadeFrom = 0; // a band of the previous filters, while crossfading
        std::size_t end = 0;
    };
    static Layout layoutOf(int frame, int hop) noexcept;

    static PrefaultedArray<double> makeSlotTan4(int frame);
    double* buffer(std::size_t offset) noexcept { return workspace.data() + offset; }
    // Moves the split points a frame's way toward the targets; whether they moved.
    bool glide() noexcept;
    // The spectral weights of the three bands for the current points into
    // the current masks, in the transform's slot order and with its scaling
    // folded in.
    void shapeMasks() noexcept;
    // Filters the current frame into the outputs the next hop plays, fading
    // from the previous masks to the current ones if `crossfade`.
    void runFrame(bool crossfade) noexcept;
    // One band of the frame's spectrum through a mask, back in time; the
    // hop's samples of it land in channel 0 and 1 of `band`.
    void filterBand(const double* mask, double* ch0, double* ch1) noexcept;

    double fs = 48000.0;
    double topHz = 20000.0;
    double glideShare = 1.0; // fraction of the log distance covered per frame
    int frame = 0;
    int hop = 0;
    int halfDelay = 0;
    Fft fft;

    bool initialised = false;
    std::array<double, kPoints> targetLn {};
    std::array<double, kPoints> lnHz {};
    std::array<double, kPoints> hz {};
    std::array<double, 3> weight {};

    // Every buffer in one block: one mapping to make and one to release.
    PrefaultedArray<double> workspace;
    Layout at;
    bool holdsInput = false; // whether history or the outputs may hold anything but zeros
    int head = 0;
    int filled = 0; // samples of the current hop taken in
    // tan(pi f / fs)^4 of the bin at each spectrum slot, shared by every
    // crossover of the same frame length.
    std::shared_ptr<const PrefaultedArray<double>> slotTan4;
};

} // namespace tx
