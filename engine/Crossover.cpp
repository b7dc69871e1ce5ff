#include "Crossover.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tx
{

double Crossover::topFrequency(double fs) noexcept
{
    return std::min(0.45 * fs, 20000.0);
}

std::array<double, Crossover::kPoints> Crossover::conditionEdges(const Settings& s, double fs) noexcept
{
    const double top = topFrequency(fs);
    std::array<double, kPoints> e { s.xlow, s.midFrom, s.midTo, s.xhigh, s.hiTo };
    for (double& f : e)
        f = !std::isfinite(f) ? std::min(1000.0, top) : f < 20.0 ? 20.0 : std::min(top, f);

    // Push each edge up to its least ratio over the one below, then let the
    // top limit win by pulling the lower edges down from the top.
    for (std::size_t n = 1; n < e.size(); ++n)
        e[n] = std::max(Engine::kEdgeRatio[n] * e[n - 1], e[n]);
    e[4] = std::min(top, e[4]);
    for (std::size_t n = e.size() - 1; n-- > 0;)
        e[n] = std::min(e[n + 1] / Engine::kEdgeRatio[n + 1], e[n]);
    return e;
}

void Crossover::prepare(double sampleRate, simd::Level level) noexcept
{
    wide = level >= simd::Level::avx2;
    fs = sampleRate;
    topHz = topFrequency(fs);
    // About 1/(0.02 fs) of the distance per sample: a 20 ms time constant at any rate.
    glide = std::min(1.0, kUpdateInterval / (0.02 * fs));
    targetsValid = false;
    reset();
}

void Crossover::reset() noexcept
{
    initialised = false;
    pendingCount = 0;
    forEachSection([](auto& s) { s.clear(); });
}

const std::array<double, Crossover::kPoints>& Crossover::logTargets(const Settings& s) noexcept
{
    // The record's edges seldom change: their logs are kept.
    const std::array<double, kPoints> edges { s.xlow, s.midFrom, s.midTo, s.xhigh, s.hiTo };
    if (!targetsValid || std::memcmp(edges.data(), targetEdges.data(), sizeof edges) != 0)
    {
        const auto target = conditionEdges(s, fs);
        for (std::size_t n = 0; n < target.size(); ++n)
            lnTarget[n] = std::log(target[n]);
        targetEdges = edges;
        targetsValid = true;
    }
    return lnTarget;
}

bool Crossover::update(const Settings& s, int at) noexcept
{
    const auto& lnTargets = logTargets(s);
    bool moved = !initialised;
    for (std::size_t n = 0; n < lnTargets.size(); ++n)
    {
        const double t = lnTargets[n];
        if (!initialised)
        {
            lnHz[n] = t;
            continue;
        }
        if (lnHz[n] == t)
            continue;
        double next = lnHz[n] + glide * (t - lnHz[n]);
        if (std::abs(t - next) <= 1e-4)
            next = t;
        lnHz[n] = next;
        moved = true;
    }
    initialised = true;
    if (!moved)
        return false;

    recompute();
    // A later update for the same sample replaces the earlier one.
    at = std::clamp(at, 0, kMaxRun - 1);
    if (pendingCount > 0 && pending[(std::size_t) pendingCount - 1].at >= at)
        --pendingCount;
    Tuning& t = pending[(std::size_t) std::min(pendingCount, (int) pending.size() - 1)];
    pendingCount = std::min(pendingCount + 1, (int) pending.size());
    t.at = at;
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
        t.points[n].setCutoff(hz[n], fs);
    t.weight = weight;
    return true;
}

void Crossover::recompute() noexcept
{
    for (std::size_t n = 0; n < (std::size_t) kPoints; ++n)
        hz[n] = std::exp(lnHz[n]);
    weight = gapWeights(hz, topHz);
}

std::array<double, 3> Crossover::gapWeights(const std::array<double, kPoints>& hz, double top) noexcept
{
    // A gap passes fully unprocessed once its edges are a third of an octave
    // apart; a narrower one is partly (a joined one wholly) folded into the band below.
    const auto share = [](double upper, double lower) { return std::clamp(3.0 * std::log2(upper / lower), 0.0, 1.0); };
    return { share(hz[1], hz[0]), share(hz[3], hz[2]), share(top, hz[4]) };
}

void Crossover::retune(int stage, const Tuning& t) noexcept
{
    const SvfSection& c = t.points[(std::size_t) stage];
    // Points 0 and 1 in lanes 0-1 of A and B, points 2 and 3 in lanes 2-3.
    const int lane = stage < 2 ? 0 : 2;
    const auto firstAndSecond = [&](SvfQuad& first, SvfQuad& low, SvfQuad& high) {
        first.copyCoefficients(c, lane, 2);
        low.copyCoefficients(c, lane, 2);
        high.copyCoefficients(c, lane, 2);
    };
    switch (stage)
    {
        case 0: firstAndSecond(firstA, secondLowA, secondHighA); break;
        case 1:
            firstAndSecond(firstB, secondLowB, secondHighB);
            allPassOddRegions.copyCoefficients(c, 0, 2);
            break;
        case 2:
            firstAndSecond(firstA, secondLowA, secondHighA);
            allPass2.copyCoefficients(c);
            break;
        case 3:
            firstAndSecond(firstB, secondLowB, secondHighB);
            allPassOddRegions.copyCoefficients(c, 2, 2);
            allPass3.copyCoefficients(c);
            break;
        default:
        {
            firstTop.copyCoefficients(c);
            secondTop.copyCoefficients(c);
            allPass4Low.copyCoefficients(c);
            allPass4High.copyCoefficients(c);
            const std::array<double, 3>& w = t.weight;
            shareLowMid = Quad { w[0], w[0], w[1], w[1] };
            keepLowMid = Quad { 1.0 - w[0], 1.0 - w[0], 1.0 - w[1], 1.0 - w[1] };
            shareHigh = both(w[2]);
            keepHigh = both(1.0 - w[2]);
            break;
        }
    }
}

int Crossover::scheduleEvents(int n, std::array<Event, kPoints * (kMaxRun / kUpdateInterval + 1)>& events) const noexcept
{
    // Tuning j reaches stage k at step at_j + k.
    int count = 0;
    for (int j = 0; j < pendingCount; ++j)
    {
        const Tuning& t = pending[(std::size_t) j];
        if (t.at >= n)
            break;
        for (int k = 0; k < kPoints; ++k)
        {
            // Tunings closer than kPoints samples interleave: keep step order,
            // and for one stage the order of the tunings.
            int i = count++;
            for (; i > 0 && events[(std::size_t) i - 1].step > t.at + k; --i)
                events[(std::size_t) i] = events[(std::size_t) i - 1];
            events[(std::size_t) i] = { t.at + k, k, &t };
        }
    }
    return count;
}

// Puts sample i's outputs (low and mid of both channels in one Quad, the
// others in Pairs) where the caller wants them.
struct Crossover::SplitWriter
{
    std::array<Split, 2>* out;

    SplitWriter from(int start) const noexcept { return { out + start }; }

    [[gnu::always_inline]] void put(int i, Quad lowMid, Pair high, Pair unprocessed) const noexcept
    {
        out[i] = { Split { lowMid[0], lowMid[2], high[0], unprocessed[0] },
                   Split { lowMid[1], lowMid[3], high[1], unprocessed[1] } };
    }
};

struct Crossover::RegionWriter
{
    Regions out;

    RegionWriter from(int start) const noexcept
    {
        return { { out.low + 2 * start, out.mid + 2 * start, out.high + 2 * start, out.unprocessed + 2 * start } };
    }

    [[gnu::always_inline]] void put(int i, Quad lowMid, Pair high, Pair unprocessed) const noexcept
    {
        const Pair low = lowerHalf(lowMid), mid = upperHalf(lowMid);
        std::memcpy(out.low + 2 * i, &low, sizeof low);
        std::memcpy(out.mid + 2 * i, &mid, sizeof mid);
        std::memcpy(out.high + 2 * i, &high, sizeof high);
        std::memcpy(out.unprocessed + 2 * i, &unprocessed, sizeof unprocessed);
    }
};

std::array<Crossover::Split, 2> Crossover::processStereo(double x0, double x1) noexcept
{
    std::array<Split, 2> out;
    processBlock(&x0, &x1, 1, &out);
    return out;
}

void Crossover::processBlock(const double* x0, const double* x1, int n, std::array<Split, 2>* out) noexcept
{
    processRuns(x0, x1, n, SplitWriter { out });
}

void Crossover::processBlock(const double* x0, const double* x1, int n, const Regions& out) noexcept
{
    processRuns(x0, x1, n, RegionWriter { out });
}

template <typename Out>
void Crossover::processRuns(const double* x0, const double* x1, int n, const Out& out) noexcept
{
    // Longer blocks go through in runs of kMaxRun.
    for (int start = 0; start < n; start += kMaxRun)
    {
        const int length = std::min(n - start, kMaxRun);
        const double* x1Run = x1 != nullptr ? x1 + start : nullptr;
        if (wide)
            runAvx2(x0 + start, x1Run, length, out.from(start));
        else
            runBaseline(x0 + start, x1Run, length, out.from(start));
        // Updates meant for samples beyond this run wait for the next one.
        int kept = 0;
        for (int j = 0; j < pendingCount; ++j)
            if (pending[(std::size_t) j].at >= length)
            {
                pending[(std::size_t) kept] = pending[(std::size_t) j];
                pending[(std::size_t) kept++].at -= length;
            }
        pendingCount = kept;
    }
}

namespace
{

// A non-finite sample enters as 0.
template <typename V>
[[gnu::always_inline]] inline V finiteOrZero(V x) noexcept
{
    const LaneMask<V> finite = magnitude(x) <= splat<V>(std::numeric_limits<double>::max());
    return (V) ((LaneMask<V>) x & finite);
}

// All lanes live where the stage's sample is inside the run.
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> liveWhere(bool live) noexcept
{
    return splat<V>(0.0) == splat<V>(live ? 0.0 : 1.0);
}

} // namespace

[[gnu::always_inline]] inline void Crossover::finiteInputs(const double* x0, const double* x1, int n,
                                                           Pair* inputs) noexcept
{
    if (x1 == nullptr)
    {
        for (int j = 0; j < n; ++j)
            inputs[j] = finiteOrZero(Pair { x0[j], 0.0 });
        return;
    }
    // Two samples at a time, the channels side by side.
    int j = 0;
    for (; j + 2 <= n; j += 2)
    {
        Pair a, b;
        std::memcpy(&a, x0 + j, sizeof a);
        std::memcpy(&b, x1 + j, sizeof b);
        const Quad pairs = finiteOrZero(Quad { a[0], b[0], a[1], b[1] });
        std::memcpy(inputs + j, &pairs, sizeof pairs);
    }
    for (; j < n; ++j)
        inputs[j] = finiteOrZero(Pair { x0[j], x1[j] });
}

template <bool Partial, bool Fused, typename Out>
inline void Crossover::pipelineStep(int step, const Pair* inputs, int n, const Out& out, Carry& c) noexcept
{
    // Stage k works on sample step - k.
    std::array<bool, kPoints> live {};
    for (int k = 0; k < kPoints; ++k)
        live[(std::size_t) k] = !Partial || (step - k >= 0 && step - k < n);
    // The helpers are always inlined: one left out of line would pass Quads
    // between code compiled for different instruction sets.
    const auto quadOf = [&](int a, int b) __attribute__((always_inline)) {
        const PairMask lower = liveWhere<Pair>(live[(std::size_t) a]), upper = liveWhere<Pair>(live[(std::size_t) b]);
        return (LaneMask<Quad>) __builtin_shufflevector(lower, upper, 0, 1, 2, 3);
    };
    const auto tick = [&](auto& section, auto x, auto mask) __attribute__((always_inline)) {
        if constexpr (Partial)
            return section.template tick<Fused>(x, mask);
        else
            return section.template tick<Fused>(x);
    };
    const auto allPass = [&](SvfQuad& section, Quad x, LaneMask<Quad> mask) __attribute__((always_inline)) {
        if constexpr (Partial)
            return section.template allPass<Fused>(x, mask);
        else
            return section.template allPass<Fused>(x);
    };

    Pair x {};
    if (!Partial || step < n)
        x = inputs[step];

    // Each point splits its residual into the region below it (low-pass
    // twice) and the residual above (high-pass twice). Point 0 takes the
    // input; A's residuals (points 0 and 2) go on to B (points 1 and 3) as
    // they stand, B's on to point 2 and to point 4.
    const SvfQuad::Outputs a = tick(firstA, join(x, lowerHalf(c.residualsB)), quadOf(0, 2));
    const SvfQuad::Outputs b = tick(firstB, c.residualsA, quadOf(1, 3));
    const SvfPair::Outputs t = tick(firstTop, upperHalf(c.residualsB), liveWhere<Pair>(live[4]));
    const Quad regionsA = tick(secondLowA, a.lp, quadOf(0, 2)).lp;
    const Quad residualsA = tick(secondHighA, a.hp, quadOf(0, 2)).hp;
    const Quad regionsB = tick(secondLowB, b.lp, quadOf(1, 3)).lp;
    const Quad residualsB = tick(secondHighB, b.hp, quadOf(1, 3)).hp;
    const SvfQuad::Outputs s4 = tick(secondTop, join(t.lp, t.hp), quadOf(4, 4));

    // Each region takes the phase of every point above it, so that all
    // regions line up and sum to an all-pass: regions 0 (below point 0) and
    // 2 (between points 1 and 2) come from A, regions 1 and 3 from B.
    const Quad odd = allPass(allPassOddRegions, c.regionsA, quadOf(1, 3));
    const Quad y2 = allPass(allPass2, __builtin_shufflevector(c.odd, c.regionsB, 0, 1, 4, 5), quadOf(2, 2));
    const Quad y3 = allPass(allPass3, c.y2, quadOf(3, 3));
    const Quad y4low = allPass(allPass4Low, c.y3, quadOf(4, 4));
    const Quad y4high = allPass(allPass4High, __builtin_shufflevector(c.odd, c.regionsB, 2, 3, 6, 7), quadOf(4, 4));

    if (live[4])
    {
        // Regions 0 and 2 (low, mid) side by side, with the gaps above them.
        const Quad lowerRegions = __builtin_shufflevector(y4low, y4high, 0, 1, 4, 5);
        const Quad gaps = __builtin_shufflevector(y4low, y4high, 2, 3, 6, 7);
        const Pair u4 = lowerHalf(s4.lp), r = upperHalf(s4.hp);
        const Quad lowMid = lowerRegions + keepLowMid * gaps;
        const Quad sharedGaps = shareLowMid * gaps;
        const Pair high = u4 + keepHigh * r;
        const Pair unprocessed = lowerHalf(sharedGaps) + upperHalf(sharedGaps) + shareHigh * r;
        out.put(step - 4, lowMid, high, unprocessed);
    }

    c = Carry { residualsA, residualsB, regionsA, regionsB, odd, y2, y3 };
}

template <bool Fused, typename Out>
inline void Crossover::steps(const double* x0, const double* x1, int n, const Out& where) noexcept
{
    // A local copy: the stores through it cannot change where it points.
    const Out out = where;
    std::array<Pair, kMaxRun> inputs;
    finiteInputs(x0, x1, n, inputs.data());
    std::array<Event, kPoints * (kMaxRun / kUpdateInterval + 1)> events;
    const int eventCount = scheduleEvents(n, events);
    int e = 0;
    Carry c;
    const int total = n + kPoints - 1;
    for (int step = 0; step < total;)
    {
        for (; e < eventCount && events[(std::size_t) e].step == step; ++e)
            retune(events[(std::size_t) e].stage, *events[(std::size_t) e].tuning);
        // Up to the next tuning: the steps that fill the pipeline, those
        // where every stage has its sample, and those that drain it.
        const int next = e < eventCount ? events[(std::size_t) e].step : total;
        const int whole = std::max(step, std::min(next, n));
        for (; step < next && step < kPoints - 1; ++step)
            pipelineStep<true, Fused>(step, inputs.data(), n, out, c);
        for (; step < whole; ++step)
            pipelineStep<false, Fused>(step, inputs.data(), n, out, c);
        for (; step < next; ++step)
            pipelineStep<true, Fused>(step, inputs.data(), n, out, c);
    }
}

// The same loop compiled twice: the Quad sections become one AVX
// instruction each in the second, and the filters' state updates one fused
// multiply-subtract each (the same bits).
template <typename Out>
void Crossover::runBaseline(const double* x0, const double* x1, int n, const Out& out) noexcept
{
    steps<false>(x0, x1, n, out);
}

template <typename Out>
__attribute__((target("avx2,fma"))) void Crossover::runAvx2(const double* x0, const double* x1, int n,
                                                            const Out& out) noexcept
{
    steps<true>(x0, x1, n, out);
}

void Crossover::flushDenormals() noexcept
{
    forEachSection([](auto& s) { s.flushDenormals(); });
}

bool Crossover::atRest(const Settings& s) const noexcept
{
    if (!initialised || pendingCount > 0)
        return false;
    const auto target = conditionEdges(s, fs);
    for (std::size_t n = 0; n < target.size(); ++n)
        if (lnHz[n] != std::log(target[n]))
            return false;
    bool clear = true;
    forEachSection([&clear](const auto& f) { clear = clear && f.isClear(); });
    return clear;
}

} // namespace tx
