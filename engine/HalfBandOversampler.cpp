#include "HalfBandOversampler.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

namespace tx
{

void HalfBandOversampler::HalfBand::build(const std::vector<double>& fir, int maxInputs)
{
    // fir has 2Q + 1 taps, Q odd; taps at even distance from the start meet
    // the even-numbered inputs of a direct-form delay line.
    order = (int) fir.size() / 2;
    taps.clear();
    for (int k = 0; k < order; k += 2)
        taps.push_back(fir[(std::size_t) k]);
    centre = fir[(std::size_t) order];
    history.assign((std::size_t) (order + maxInputs), 0.0);
    delayed.assign((std::size_t) ((order + 1) / 2 + maxInputs), 0.0);
    sums.assign((std::size_t) maxInputs, 0.0);
}

void HalfBandOversampler::HalfBand::clear() noexcept
{
    std::fill(history.begin(), history.end(), 0.0);
    std::fill(delayed.begin(), delayed.end(), 0.0);
}

void HalfBandOversampler::prepare(const std::vector<StageDesign>& designs, int maxBlock, simd::Level level)
{
    kernels = &FirKernels<double>::at(level);
    stages.assign(designs.size(), Stage {});
    int inputs = std::max(1, maxBlock);
    for (std::size_t s = 0; s < designs.size(); ++s)
    {
        Stage& stage = stages[s];
        for (int ch = 0; ch < 2; ++ch)
        {
            stage.up[(std::size_t) ch].build(designs[s].up, inputs);
            stage.down[(std::size_t) ch].build(designs[s].down, inputs);
            stage.buffer[(std::size_t) ch].assign((std::size_t) (2 * inputs), 0.0);
            stage.pointers[(std::size_t) ch] = stage.buffer[(std::size_t) ch].data();
        }
        inputs *= 2;
    }
    alignment.setFor(filterLatency());
}

void HalfBandOversampler::FractionalDelay::setFor(double latency) noexcept
{
    lastInput = lastOutput = {};
    delay = 0.0;
    const double fraction = latency - std::floor(latency);
    if (fraction == 0.0)
        return;
    // Whatever rounds the latency up, moved into the range where the
    // first-order all-pass is accurate.
    delay = 1.0 - fraction;
    if (delay < 0.618)
        delay += 1.0;
    const double whole = std::floor(delay);
    double part = delay - whole;
    if (part < 0.618 && whole >= 1.0)
        part += 1.0;
    alpha = (1.0 - part) / (1.0 + part);
}

void HalfBandOversampler::FractionalDelay::process(double* const* x, int c, int n) noexcept
{
    // Both channels' chains side by side, so that they overlap.
    Pair in { lastInput[0], lastInput[1] };
    Pair out { lastOutput[0], lastOutput[1] };
    const Pair a = both(alpha);
    double* const second = c == 2 ? x[1] : x[0];
    for (int i = 0; i < n; ++i)
    {
        const Pair now { x[0][i], second[i] };
        const Pair y = in + a * (now - out);
        in = now;
        out = y;
        x[0][i] = y[0];
        second[i] = y[c - 1];
    }
    for (int ch = 0; ch < c; ++ch)
    {
        lastInput[(std::size_t) ch] = in[ch];
        lastOutput[(std::size_t) ch] = out[ch];
    }
}

void HalfBandOversampler::reset() noexcept
{
    for (Stage& stage : stages)
        for (int ch = 0; ch < 2; ++ch)
        {
            stage.up[(std::size_t) ch].clear();
            stage.down[(std::size_t) ch].clear();
        }
    alignment.lastInput = alignment.lastOutput = {};
}

// The interpolator runs on the input doubled (the zeros stuffed between
// samples halve the level); its even outputs take the symmetric pairs, its
// odd outputs the centre tap alone.
void HalfBandOversampler::upsample(HalfBand& f, const double* in, int n, double* out) noexcept
{
    const int q = f.order;
    double* h = f.history.data();
    for (int i = 0; i < n; ++i)
        h[q + i] = 2.0 * in[i];
    kernels->symmetric(f.taps.data(), (int) f.taps.size(), h, n, f.sums.data());
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = f.sums[(std::size_t) i];
        out[2 * i + 1] = h[i + (q + 1) / 2] * f.centre;
    }
    std::memmove(h, h + n, sizeof(double) * (std::size_t) q);
}

// The decimator filters the even inputs with the symmetric pairs and adds
// the odd input that lines up with the centre tap.
void HalfBandOversampler::downsample(HalfBand& f, const double* in, int n, double* out) noexcept
{
    const int q = f.order;
    const int lag = (q + 1) / 2;
    double* h = f.history.data();
    double* odd = f.delayed.data();
    for (int i = 0; i < n; ++i)
    {
        h[q + i] = in[2 * i];
        odd[lag + i] = in[2 * i + 1];
    }
    kernels->symmetric(f.taps.data(), (int) f.taps.size(), h, n, f.sums.data());
    for (int i = 0; i < n; ++i)
        out[i] = f.sums[(std::size_t) i] + odd[i] * f.centre;
    std::memmove(h, h + n, sizeof(double) * (std::size_t) q);
    std::memmove(odd, odd + n, sizeof(double) * (std::size_t) lag);
}

bool HalfBandOversampler::atRest() const noexcept
{
    // The memories are the first Q past inputs of each filter and the
    // decimators' (Q + 1)/2 past odd inputs; the rest of each array is room
    // for a block's new samples.
    const auto silent = [](const std::vector<double>& v, int count) {
        return std::all_of(v.begin(), v.begin() + count, [](double x) { return x == 0.0; });
    };
    for (const Stage& stage : stages)
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const HalfBand& up = stage.up[ch];
            const HalfBand& down = stage.down[ch];
            if (!silent(up.history, up.order) || !silent(down.history, down.order)
                || !silent(down.delayed, (down.order + 1) / 2))
                return false;
        }
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (alignment.lastInput[ch] != 0.0 || alignment.lastOutput[ch] != 0.0)
            return false;
    return true;
}

double HalfBandOversampler::filterLatency() const noexcept
{
    double total = 0.0;
    double rate = 1.0;
    for (const Stage& stage : stages)
    {
        rate *= 2.0;
        total += (stage.up[0].order + stage.down[0].order) / rate;
    }
    return total;
}

double* const* HalfBandOversampler::processUp(const double* const* in, int c, int n) noexcept
{
    const double* const* source = in;
    for (Stage& stage : stages)
    {
        for (int ch = 0; ch < c; ++ch)
            upsample(stage.up[(std::size_t) ch], source[ch], n, stage.pointers[(std::size_t) ch]);
        source = stage.pointers.data();
        n *= 2;
    }
    return stages.back().pointers.data();
}

void HalfBandOversampler::processDown(double* const* out, int c, int n) noexcept
{
    for (std::size_t s = stages.size(); s-- > 0;)
    {
        const int inputs = n << s; // this stage's low-rate sample count
        double* const* target = s == 0 ? out : stages[s - 1].pointers.data();
        for (int ch = 0; ch < c; ++ch)
            downsample(stages[s].down[(std::size_t) ch], stages[s].pointers[(std::size_t) ch], inputs, target[ch]);
    }
    if (alignment.delay > 0.0)
        alignment.process(out, c, n);
}

} // namespace tx
