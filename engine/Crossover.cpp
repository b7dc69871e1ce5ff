#include "Crossover.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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

void Crossover::prepare(double sampleRate, simd::Level widest) noexcept
{
    level = widest;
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
    filters.forEachSection([](auto& s) { s.clear(); });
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

inline void Crossover::Filters::retune(int stage, const Tuning& t) noexcept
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

int Crossover::scheduleEvents(int n, int lag,
                              std::array<Event, kPoints * (kMaxRun / kUpdateInterval + 1)>& events) const noexcept
{
    // Tuning j reaches stage k at step at_j + lag k.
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
            for (; i > 0 && events[(std::size_t) i - 1].step > t.at + lag * k; --i)
                events[(std::size_t) i] = events[(std::size_t) i - 1];
            events[(std::size_t) i] = { t.at + lag * k, k, &t };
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
        if (level == simd::Level::avx512)
            runAvx512(x0 + start, x1Run, length, out.from(start));
        else if (level == simd::Level::avx2)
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

namespace
{

// Which lanes of a Pair, Quad or Oct are live: the stages that own each two
// lanes (a channel pair), in lane order.
template <typename V, std::size_t Stages>
[[gnu::always_inline]] inline LaneMask<V> liveLanes(const std::array<bool, Crossover::kPoints>& live,
                                                   const std::array<int, Stages>& stageOfPair) noexcept
{
    LaneMask<V> mask {};
    for (std::size_t i = 0; i < Stages; ++i)
    {
        const bool on = live[(std::size_t) stageOfPair[i]];
        mask[2 * i] = mask[2 * i + 1] = on ? -1 : 0;
    }
    return mask;
}

// Which stages work at a step: stage k on sample step - lag k, all of them
// unless the step is one of a run's partial ones at its start or end.
template <bool Partial>
[[gnu::always_inline]] inline std::array<bool, Crossover::kPoints> liveStages(int step, int lag, int n) noexcept
{
    std::array<bool, Crossover::kPoints> live {};
    for (int k = 0; k < Crossover::kPoints; ++k)
        live[(std::size_t) k] = !Partial || (step - lag * k >= 0 && step - lag * k < n);
    return live;
}

// A section's step (tick) or all-pass step on every lane, or in a partial
// step on the live lanes of mask alone.
template <bool Partial, bool Fused, typename Section, typename V, typename Mask>
[[gnu::always_inline]] inline auto tickOf(Section& section, V x, Mask mask) noexcept
{
    if constexpr (Partial)
        return section.template tick<Fused>(x, mask);
    else
        return section.template tick<Fused>(x);
}
template <bool Partial, bool Fused, typename Section, typename V, typename Mask>
[[gnu::always_inline]] inline V allPassOf(Section& section, V x, Mask mask) noexcept
{
    if constexpr (Partial)
        return section.template allPass<Fused>(x, mask);
    else
        return section.template allPass<Fused>(x);
}

} // namespace

// The stages' filters as Quads (point 4's first section a Pair), each
// section's input, as far as can be, a section's output of the step
// before as it stands; see Filters. The baseline and the AVX2 form.
template <bool Fused>
class Crossover::QuadNetwork
{
public:
    // Point k works on the sample k steps behind point 0.
    static constexpr int kLag = 1;

    // What the stages hand each other, in the lanes they come out in: the
    // residuals above the points, the regions below them, and the regions
    // with the compensation so far.
    struct Carry
    {
        Quad residualsA {}, residualsB {};
        Quad regionsA {}, regionsB {};
        Quad odd {}, y2 {}, y3 {};
    };

    [[gnu::always_inline]] explicit QuadNetwork(const Filters& from) noexcept : f(from) {}

    [[gnu::always_inline]] void retune(int stage, const Tuning& t) noexcept { f.retune(stage, t); }

    [[gnu::always_inline]] void finish(Filters& to) const noexcept { to = f; }

    template <bool Partial, typename Out>
    [[gnu::always_inline]] Carry step(int step, const Pair* inputs, int n, const Out& out, const Carry& c) noexcept
    {
        // Stage k works on sample step - kLag k.
        const auto live = liveStages<Partial>(step, kLag, n);
        // The helpers are always inlined: one left out of line would pass Quads
        // between code compiled for different instruction sets.
        const auto quadOf = [&](int a, int b) __attribute__((always_inline)) {
            return liveLanes<Quad>(live, std::array<int, 2> { a, b });
        };
        const auto tick = [&](auto& section, auto x, auto mask) __attribute__((always_inline)) {
            return tickOf<Partial, Fused>(section, x, mask);
        };
        const auto allPass = [&](SvfQuad& section, Quad x, LaneMask<Quad> mask) __attribute__((always_inline)) {
            return allPassOf<Partial, Fused>(section, x, mask);
        };

        Pair x {};
        if (!Partial || step < n)
            x = inputs[step];

        // Each point splits its residual into the region below it (low-pass
        // twice) and the residual above (high-pass twice). Point 0 takes the
        // input; A's residuals (points 0 and 2) go on to B (points 1 and 3) as
        // they stand, B's on to point 2 and to point 4.
        const SvfQuad::Outputs a = tick(f.firstA, join(x, lowerHalf(c.residualsB)), quadOf(0, 2));
        const SvfQuad::Outputs b = tick(f.firstB, c.residualsA, quadOf(1, 3));
        const SvfPair::Outputs t =
            tick(f.firstTop, upperHalf(c.residualsB), liveLanes<Pair>(live, std::array<int, 1> { 4 }));
        const Quad regionsA = tick(f.secondLowA, a.lp, quadOf(0, 2)).lp;
        const Quad residualsA = tick(f.secondHighA, a.hp, quadOf(0, 2)).hp;
        const Quad regionsB = tick(f.secondLowB, b.lp, quadOf(1, 3)).lp;
        const Quad residualsB = tick(f.secondHighB, b.hp, quadOf(1, 3)).hp;
        const SvfQuad::Outputs s4 = tick(f.secondTop, join(t.lp, t.hp), quadOf(4, 4));

        // Each region takes the phase of every point above it, so that all
        // regions line up and sum to an all-pass: regions 0 (below point 0) and
        // 2 (between points 1 and 2) come from A, regions 1 and 3 from B.
        const Quad odd = allPass(f.allPassOddRegions, c.regionsA, quadOf(1, 3));
        const Quad y2 = allPass(f.allPass2, __builtin_shufflevector(c.odd, c.regionsB, 0, 1, 4, 5), quadOf(2, 2));
        const Quad y3 = allPass(f.allPass3, c.y2, quadOf(3, 3));
        const Quad y4low = allPass(f.allPass4Low, c.y3, quadOf(4, 4));
        const Quad y4high =
            allPass(f.allPass4High, __builtin_shufflevector(c.odd, c.regionsB, 2, 3, 6, 7), quadOf(4, 4));

        // Regions 0 and 2 (low, mid) side by side, with the gaps above them.
        if (live[4])
            f.combine(out, step - kLag * 4, __builtin_shufflevector(y4low, y4high, 0, 1, 4, 5),
                      __builtin_shufflevector(y4low, y4high, 2, 3, 6, 7), s4.lp, s4.hp);

        return Carry { residualsA, residualsB, regionsA, regionsB, odd, y2, y3 };
    }

private:
    Filters f;
};

// The same stages with AVX-512, the sections that can run side by side as
// Octs (lanes 0-3 and 4-7 as named): the first sections (A, B) of points 0 to
// 3 and their second ones (low-pass A, B; high-pass A, B), so that the
// residuals come out as the first sections take them; the compensations of
// the odd regions with that by point 2, by point 3 with that of regions 0
// and 1 by point 4, and regions 2 and 3 by point 4 with point 4's first
// section (lanes 4-5; 6-7 repeat them). Point 4's second section stays a Quad.
class Crossover::OctNetwork
{
public:
    // Point k works on the sample 2 k steps behind point 0: a step's
    // sections take the outputs of the step before the last, so that the
    // steps overlap.
    static constexpr int kLag = 2;

    struct Carry
    {
        Oct residuals {}, regions {}, oddAnd2 {}, by3And4 {};
    };

    [[gnu::always_inline]] explicit OctNetwork(const Filters& from) noexcept : f(from)
    {
        takeCoefficients();
        const auto states = [](SvfLanes<Oct>& to, const auto& lower, const auto& upper) __attribute__((always_inline)) {
            to.s1 = joined(lower.s1, upper.s1);
            to.s2 = joined(lower.s2, upper.s2);
        };
        eachJoinedPair(states);
        top.s1 = joined(f.allPass4High.s1, join(f.firstTop.s1, f.firstTop.s1));
        top.s2 = joined(f.allPass4High.s2, join(f.firstTop.s2, f.firstTop.s2));
    }

    [[gnu::always_inline]] void retune(int stage, const Tuning& t) noexcept
    {
        f.retune(stage, t);
        takeCoefficients();
    }

    [[gnu::always_inline]] void finish(Filters& to) noexcept
    {
        const auto states = [](const SvfLanes<Oct>& from, SvfQuad& lower, SvfQuad& upper)
                                __attribute__((always_inline)) {
            lower.s1 = lowerQuad(from.s1);
            upper.s1 = upperQuad(from.s1);
            lower.s2 = lowerQuad(from.s2);
            upper.s2 = upperQuad(from.s2);
        };
        eachJoinedPair(states);
        f.allPass4High.s1 = lowerQuad(top.s1);
        f.allPass4High.s2 = lowerQuad(top.s2);
        f.firstTop.s1 = lowerHalf(upperQuad(top.s1));
        f.firstTop.s2 = lowerHalf(upperQuad(top.s2));
        to = f;
    }

    template <bool Partial, typename Out>
    [[gnu::always_inline]] Carry step(int step, const Pair* inputs, int n, const Out& out, const Carry& c) noexcept
    {
        const auto live = liveStages<Partial>(step, kLag, n);
        const auto lanes = [&](int a, int b, int c2, int d) __attribute__((always_inline)) {
            return liveLanes<Oct>(live, std::array<int, 4> { a, b, c2, d });
        };
        const auto tick = [&](auto& section, auto x, auto mask) __attribute__((always_inline)) {
            return tickOf<Partial, true>(section, x, mask);
        };

        // The sample in every channel pair of lanes, straight from memory.
        Oct input {};
        if (!Partial || step < n)
        {
#if defined(__clang__)
            input = __builtin_shufflevector(inputs[step], inputs[step], 0, 1, 0, 1, 0, 1, 0, 1);
#else
            input = __builtin_ia32_broadcastf64x2_512_mask(inputs[step], Oct {}, (unsigned char) 0xff);
#endif
        }

        // The input and B's residuals of points 1 and 3 into A (points 0,
        // 2), A's residuals into B (points 1, 3).
        const Oct firstIn = __builtin_shufflevector(input, c.residuals, 0, 1, 12, 13, 8, 9, 10, 11);
        const SvfLanes<Oct>::Outputs a = tick(first, firstIn, lanes(0, 2, 1, 3));
        const Oct regions = tick(secondLow, a.lp, lanes(0, 2, 1, 3)).lp;
        const Oct residuals = tick(secondHigh, a.hp, lanes(0, 2, 1, 3)).hp;

        // Regions 2 and 3 after point 3 with point 4's residual.
        const Oct gathered = __builtin_shufflevector(c.oddAnd2, c.regions, 2, 3, 14, 15, 2, 3, 14, 15);
        const Oct topIn = __builtin_shufflevector(gathered, c.residuals, 0, 1, 2, 3, 14, 15, 14, 15);
        const SvfLanes<Oct>::Outputs t = tick(top, topIn, lanes(4, 4, 4, 4));
        const Oct y4high = topIn - top.twiceR2 * t.bp;
        const Quad secondTopIn = __builtin_shufflevector(t.lp, t.hp, 4, 5, 12, 13);
        const SvfQuad::Outputs s4 = tick(f.secondTop, secondTopIn, liveLanes<Quad>(live, std::array<int, 2> { 4, 4 }));

        const auto allPass = [&](SvfLanes<Oct>& section, Oct in, LaneMask<Oct> mask) __attribute__((always_inline)) {
            return allPassOf<Partial, true>(section, in, mask);
        };
        const Oct oddAnd2Out = allPass(oddAnd2, __builtin_shufflevector(c.regions, c.oddAnd2, 0, 1, 2, 3, 8, 9, 4, 5),
                                       lanes(1, 3, 2, 2));
        const Oct by3And4Out = allPass(by3And4, __builtin_shufflevector(c.oddAnd2, c.by3And4, 4, 5, 6, 7, 8, 9, 10, 11),
                                       lanes(3, 3, 4, 4));

        if (live[4])
        {
            // Regions 0 and 2 (low, mid), then the gaps above them.
            const Oct regionsAndGaps = __builtin_shufflevector(by3And4Out, y4high, 4, 5, 8, 9, 6, 7, 10, 11);
            f.combine(out, step - kLag * 4, lowerQuad(regionsAndGaps), upperQuad(regionsAndGaps), s4.lp, s4.hp);
        }

        return Carry { residuals, regions, oddAnd2Out, by3And4Out };
    }

private:
    [[gnu::always_inline]] static Oct joined(Quad lower, Quad upper) noexcept
    {
        return __builtin_shufflevector(lower, upper, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    [[gnu::always_inline]] static Quad lowerQuad(Oct o) noexcept { return __builtin_shufflevector(o, o, 0, 1, 2, 3); }
    [[gnu::always_inline]] static Quad upperQuad(Oct o) noexcept { return __builtin_shufflevector(o, o, 4, 5, 6, 7); }

    // Calls each(eight lanes, lower four, upper four) for each eight-lane
    // section and the two four-lane sections of Filters it holds.
    template <typename Each>
    [[gnu::always_inline]] void eachJoinedPair(Each each) noexcept
    {
        each(first, f.firstA, f.firstB);
        each(secondLow, f.secondLowA, f.secondLowB);
        each(secondHigh, f.secondHighA, f.secondHighB);
        each(oddAnd2, f.allPassOddRegions, f.allPass2);
        each(by3And4, f.allPass3, f.allPass4Low);
    }

    [[gnu::always_inline]] void takeCoefficients() noexcept
    {
        const auto coefficients = [](SvfLanes<Oct>& to, const SvfQuad& lower, const SvfQuad& upper)
                                      __attribute__((always_inline)) {
                                          to.g = joined(lower.g, upper.g);
                                          to.R2 = joined(lower.R2, upper.R2);
                                          to.h = joined(lower.h, upper.h);
                                          to.twiceR2 = joined(lower.twiceR2, upper.twiceR2);
                                      };
        eachJoinedPair(coefficients);
        const SvfPair& p = f.firstTop;
        const SvfQuad& q = f.allPass4High;
        top.g = joined(q.g, join(p.g, p.g));
        top.R2 = joined(q.R2, join(p.R2, p.R2));
        top.h = joined(q.h, join(p.h, p.h));
        top.twiceR2 = joined(q.twiceR2, join(p.twiceR2, p.twiceR2));
    }

    Filters f;
    SvfLanes<Oct> first, secondLow, secondHigh, oddAnd2, by3And4, top;
};

template <typename Network, typename Out>
inline void Crossover::steps(const double* x0, const double* x1, int n, const Out& where) noexcept
{
    // A local copy: the stores through it cannot change where it points.
    const Out out = where;
    std::array<Pair, kMaxRun> inputs;
    finiteInputs(x0, x1, n, inputs.data());
    std::array<Event, kPoints * (kMaxRun / kUpdateInterval + 1)> events;
    constexpr int lag = Network::kLag;
    const int eventCount = scheduleEvents(n, lag, events);
    int e = 0;
    // The filters as locals, which the stores of the outputs cannot change.
    Network network(filters);
    // What the last lag steps handed on, the oldest first.
    std::array<typename Network::Carry, lag> carries {};
    const auto advance = [&](auto partial, int step) __attribute__((always_inline)) {
        const auto next = network.template step<decltype(partial)::value>(step, inputs.data(), n, out, carries[0]);
        for (std::size_t i = 0; i + 1 < carries.size(); ++i)
            carries[i] = carries[i + 1];
        carries.back() = next;
    };
    const int total = n + lag * (kPoints - 1);
    for (int step = 0; step < total;)
    {
        for (; e < eventCount && events[(std::size_t) e].step == step; ++e)
            network.retune(events[(std::size_t) e].stage, *events[(std::size_t) e].tuning);
        // Up to the next tuning: the steps that fill the pipeline, those
        // where every stage has its sample, and those that drain it.
        const int next = e < eventCount ? events[(std::size_t) e].step : total;
        const int whole = std::max(step, std::min(next, n));
        for (; step < next && step < lag * (kPoints - 1); ++step)
            advance(std::true_type {}, step);
        for (; step < whole; ++step)
            advance(std::false_type {}, step);
        for (; step < next; ++step)
            advance(std::true_type {}, step);
    }
    network.finish(filters);
}

// A step is a few long chains of dependent operations. In the baseline and
// the AVX-512 forms, scheduling the instructions before register allocation
// interleaves those chains, which the processor's out-of-order window alone
// does not do as well (measured: 7 % faster with AVX-512, 15 % for the
// baseline); the AVX2 form, with half the registers, only spills more. The
// same operations, so the same bits. (Clang always schedules so.)
#if defined(__clang__)
#define TOLVEX_SCHEDULED
#else
#define TOLVEX_SCHEDULED __attribute__((optimize("schedule-insns", "sched-pressure")))
#endif

// The Quad form compiled twice: its sections become one AVX instruction
// each in the second, and the filters' state updates one fused
// multiply-subtract each (the same bits).
template <typename Out>
TOLVEX_SCHEDULED void Crossover::runBaseline(const double* x0, const double* x1, int n, const Out& out) noexcept
{
    steps<QuadNetwork<false>>(x0, x1, n, out);
}

template <typename Out>
__attribute__((target("avx2,fma"))) void Crossover::runAvx2(const double* x0, const double* x1, int n,
                                                            const Out& out) noexcept
{
    steps<QuadNetwork<true>>(x0, x1, n, out);
}

template <typename Out>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,fma"))) TOLVEX_SCHEDULED void
Crossover::runAvx512(const double* x0, const double* x1, int n, const Out& out) noexcept
{
    steps<OctNetwork>(x0, x1, n, out);
}

#undef TOLVEX_SCHEDULED

void Crossover::flushDenormals() noexcept
{
    filters.forEachSection([](auto& s) { s.flushDenormals(); });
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
    filters.forEachSection([&clear](const auto& f) { clear = clear && f.isClear(); });
    return clear;
}

} // namespace tx
