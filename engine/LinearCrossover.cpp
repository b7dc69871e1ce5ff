#include "LinearCrossover.h"

#include "SharedTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tx
{

namespace
{

// Half the span of the zero-phase kernels, seconds: at the 40 Hz lowest
// edge, less than 1e-5 of a low-pass's response lies beyond it.
constexpr double kHalfSpan = 0.0625;

double finiteOrZero(double x) noexcept
{
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

int LinearCrossover::frameLength(double fs) noexcept
{
    // The longest frame serves 384 kHz four times over; beyond that (absurd
    // rates only) the kernels get shorter than 62.5 ms.
    constexpr int kLongest = 1 << 18;
    int n = 64;
    while (n < kLongest && 3.0 * n / 8.0 < kHalfSpan * fs)
        n *= 2;
    return n;
}

void LinearCrossover::prepare(double sampleRate)
{
    fs = sampleRate;
    topHz = Crossover::topFrequency(fs);
    frame = frameLength(fs);
    hop = frame / 4;
    halfDelay = frame / 8 * 3;
    // The 20 ms time constant of Crossover's glide, taken a frame's hop at a time.
    glideShare = 1.0 - std::exp(-hop / (0.02 * fs));
    fft.prepare(frame);

    // A fresh workspace, all zero; the pages of the buffers only the
    // linear-phase split uses stay unwritten until it runs.
    at = layoutOf(frame, hop);
    workspace = PrefaultedArray<double>(at.end);
    slotTan4 = sharedTable(frame, &LinearCrossover::makeSlotTan4);
    holdsInput = false;
    reset();
}

LinearCrossover::Layout LinearCrossover::layoutOf(int frame, int hop) noexcept
{
    Layout l;
    std::size_t next = 0;
    const auto take = [&next](int length) {
        const std::size_t start = next;
        next += (std::size_t) length;
        return start;
    };
    for (auto& h : l.history)
        h = take(frame);
    for (auto& output : l.ready)
        for (auto& ch : output)
            ch = take(hop);
    l.inputEnd = next;
    for (auto* set : { &l.masks, &l.previousMasks })
        for (auto& m : *set)
            m = take(frame);
    for (auto* v : { &l.spectrumRe, &l.spectrumIm, &l.workRe, &l.workIm })
        *v = take(frame);
    l.fadeFrom = take(2 * hop);
    l.end = next;
    return l;
}

PrefaultedArray<double> LinearCrossover::makeSlotTan4(int frame)
{
    // Bins k and frame - k share a value: each is computed once.
    std::vector<double> binTan4((std::size_t) frame / 2 + 1);
    for (int k = 0; k <= frame / 2; ++k)
    {
        const double t = std::tan(SvfSection::kPi * k / frame);
        binTan4[(std::size_t) k] = t * t * t * t;
    }
    Fft order;
    order.prepare(frame);
    PrefaultedArray<double> values((std::size_t) frame);
    for (int slot = 0; slot < frame; ++slot)
    {
        const int k = order.binOfSlot(slot);
        values[(std::size_t) slot] = binTan4[(std::size_t) std::min(k, frame - k)];
    }
    return values;
}

void LinearCrossover::reset() noexcept
{
    initialised = false;
    // Silent already unless input came in since the buffers were made or last silenced.
    if (holdsInput)
    {
        std::fill(buffer(0), buffer(at.inputEnd), 0.0);
        holdsInput = false;
    }
    head = 0;
    filled = 0;
}

void LinearCrossover::update(const Settings& s) noexcept
{
    const auto target = Crossover::conditionEdges(s, fs);
    for (std::size_t n = 0; n < target.size(); ++n)
        targetLn[n] = std::log(target[n]);
    if (!initialised)
    {
        lnHz = targetLn;
        for (std::size_t n = 0; n < hz.size(); ++n)
            hz[n] = std::exp(lnHz[n]);
        weight = Crossover::gapWeights(hz, topHz);
        shapeMasks();
        initialised = true;
    }
}

bool LinearCrossover::glide() noexcept
{
    bool moved = false;
    for (std::size_t n = 0; n < lnHz.size(); ++n)
    {
        const double t = targetLn[n];
        if (lnHz[n] == t)
            continue;
        double next = lnHz[n] + glideShare * (t - lnHz[n]);
        if (std::abs(t - next) <= 1e-4)
            next = t;
        lnHz[n] = next;
        hz[n] = std::exp(next);
        moved = true;
    }
    if (moved)
        weight = Crossover::gapWeights(hz, topHz);
    return moved;
}

void LinearCrossover::shapeMasks() noexcept
{
    // 1 / g^4 of each point, g as Crossover's sections compute it.
    std::array<double, kPoints> inverseG4 {};
    for (std::size_t n = 0; n < inverseG4.size(); ++n)
    {
        const double g = std::tan(SvfSection::kPi * std::clamp(hz[n], 5.0, 0.49 * fs) / fs);
        inverseG4[n] = 1.0 / (g * g * g * g);
    }
    const double scale = 1.0 / frame;
    const auto& w = weight;
    double* const m[] { buffer(at.masks[0]), buffer(at.masks[1]), buffer(at.masks[2]) };
    for (std::size_t s = 0; s < slotTan4->size(); ++s)
    {
        // Region n is what the points below it pass upward, low-passed by
        // point n: the magnitudes of Crossover's cascade, region by region.
        std::array<double, kPoints + 1> region {};
        double above = 1.0;
        for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
        {
            const double t = (*slotTan4)[s] * inverseG4[n];
            const double lowPass = 1.0 / (1.0 + t);
            region[n] = above * lowPass;
            above *= t * lowPass; // the high-pass 1 - lowPass, without cancellation
        }
        region[kPoints] = above;
        // Each band is its own region plus the folded share of the gap above.
        m[0][s] = scale * (region[0] + (1.0 - w[0]) * region[1]);
        m[1][s] = scale * (region[2] + (1.0 - w[1]) * region[3]);
        m[2][s] = scale * (region[4] + (1.0 - w[2]) * region[5]);
    }
}

bool LinearCrossover::processBlock(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
{
    bool moved = false;
    const int wrap = frame - 1;
    holdsInput = holdsInput || n > 0;
    double* const history[] { buffer(at.history[0]), buffer(at.history[1]) };
    const auto& ready = at.ready;
    for (int i = 0; i < n; ++i)
    {
        history[0][head] = finiteOrZero(x0[i]);
        history[1][head] = x1 != nullptr ? finiteOrZero(x1[i]) : 0.0;
        head = (head + 1) & wrap;
        for (std::size_t c = 0; c < 2; ++c)
            out[i][c] = Split { buffer(ready[0][c])[filled], buffer(ready[1][c])[filled], buffer(ready[2][c])[filled],
                                buffer(ready[3][c])[filled] };
        if (++filled == hop)
        {
            filled = 0;
            const bool frameMoved = glide();
            if (frameMoved)
            {
                std::swap(at.masks, at.previousMasks);
                shapeMasks();
            }
            moved = moved || frameMoved;
            runFrame(frameMoved);
        }
    }
    return moved;
}

void LinearCrossover::runFrame(bool crossfade) noexcept
{
    // The frame in time order from the oldest sample (at head) on; channel 1
    // rides in the imaginary part, as the filters are real.
    const auto size = (std::size_t) frame, start = (std::size_t) head;
    for (std::size_t c = 0; c < 2; ++c)
    {
        const double* history = buffer(at.history[c]);
        double* to = buffer(c == 0 ? at.spectrumRe : at.spectrumIm);
        std::copy(history + start, history + size, to);
        std::copy(history, history + start, to + (size - start));
    }
    fft.forward(buffer(at.spectrumRe), buffer(at.spectrumIm));

    for (std::size_t b = 0; b < (std::size_t) kBands; ++b)
    {
        double* band[] { buffer(at.ready[b][0]), buffer(at.ready[b][1]) };
        filterBand(buffer(at.masks[b]), band[0], band[1]);
        if (!crossfade)
            continue;
        double* from0 = buffer(at.fadeFrom);
        double* from1 = from0 + hop;
        filterBand(buffer(at.previousMasks[b]), from0, from1);
        for (int i = 0; i < hop; ++i)
        {
            const double r = (i + 1.0) / hop;
            band[0][i] = from0[i] + r * (band[0][i] - from0[i]);
            band[1][i] = from1[i] + r * (band[1][i] - from1[i]);
        }
    }

    // What the bands leave of the delayed input is the unprocessed part, so
    // the four outputs add up to the delayed input whatever the filters are.
    const int delayed = frame - hop - halfDelay;
    for (std::size_t c = 0; c < 2; ++c)
    {
        const double* history = buffer(at.history[c]);
        const double* low = buffer(at.ready[0][c]);
        const double* mid = buffer(at.ready[1][c]);
        const double* high = buffer(at.ready[2][c]);
        double* unprocessed = buffer(at.ready[3][c]);
        for (int i = 0; i < hop; ++i)
        {
            const double x = history[(start + (std::size_t) (delayed + i)) & (size - 1)];
            unprocessed[i] = x - low[i] - mid[i] - high[i];
        }
    }
}

void LinearCrossover::filterBand(const double* mask, double* ch0, double* ch1) noexcept
{
    const std::size_t size = (std::size_t) frame;
    const double* spectrumRe = buffer(at.spectrumRe);
    const double* spectrumIm = buffer(at.spectrumIm);
    double* workRe = buffer(at.workRe);
    double* workIm = buffer(at.workIm);
    for (std::size_t s = 0; s < size; ++s)
    {
        workRe[s] = spectrumRe[s] * mask[s];
        workIm[s] = spectrumIm[s] * mask[s];
    }
    fft.inverse(workRe, workIm);
    // The kernels are centred on zero: the hop's new samples, halfDelay
    // behind, lie where the circular convolution has not wrapped.
    const auto from = (std::ptrdiff_t) (frame - hop - halfDelay);
    std::copy(workRe + from, workRe + from + hop, ch0);
    std::copy(workIm + from, workIm + from + hop, ch1);
}

} // namespace tx
