#include "BandKernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

namespace tx
{

namespace
{

template <typename V>
[[gnu::always_inline]] inline V load(const double* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(double* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// The samples a V holds: one for a Pair, two for a Quad, four for an Oct.
template <typename V>
constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));

// The samples at p and, for a Quad, at p + 2 stride.
template <typename V>
[[gnu::always_inline]] inline V loadSpaced(const double* p, int stride) noexcept
{
    if constexpr (sizeof(V) == sizeof(Quad))
        return join(load<Pair>(p), load<Pair>(p + 2 * stride));
    else
        return load<Pair>(p);
}

// Per lane, one flag of a Pair's two channels.
template <typename V>
[[gnu::always_inline]] inline LaneMask<V> channelMask(Lanes lanes) noexcept
{
    LaneMask<V> mask {};
    for (int i = 0; i < (int) (sizeof(V) / sizeof(double)); ++i)
        mask[i] = lanes[(std::size_t) (i % 2)] ? -1 : 0;
    return mask;
}

// Whether any lane of a mask is set, and whether every one is: from the
// lanes' sign bits at once (a Quad's halves joined first, so the same code
// serves every level).
[[gnu::always_inline]] inline int signBits(LaneMask<Pair> mask) noexcept
{
    return _mm_movemask_pd((__m128d) mask);
}
[[gnu::always_inline]] inline bool anyLane(LaneMask<Pair> mask) noexcept
{
    return signBits(mask) != 0;
}
[[gnu::always_inline]] inline bool anyLane(LaneMask<Quad> mask) noexcept
{
    return signBits(__builtin_shufflevector(mask, mask, 0, 1) | __builtin_shufflevector(mask, mask, 2, 3)) != 0;
}
[[gnu::always_inline]] inline bool everyLane(LaneMask<Pair> mask) noexcept
{
    return signBits(mask) == 3;
}
[[gnu::always_inline]] inline bool everyLane(LaneMask<Quad> mask) noexcept
{
    return signBits(__builtin_shufflevector(mask, mask, 0, 1) & __builtin_shufflevector(mask, mask, 2, 3)) == 3;
}

// Mid and side of each sample back to left (mid + side) and right (mid - side).
[[gnu::always_inline]] inline Pair leftRight(Pair v) noexcept
{
    const Pair mid = __builtin_shufflevector(v, v, 0, 0);
    const Pair side = __builtin_shufflevector(v, v, 1, 1);
    return __builtin_shufflevector(mid + side, mid - side, 0, 3);
}
[[gnu::always_inline]] inline Quad leftRight(Quad v) noexcept
{
    const Quad mid = __builtin_shufflevector(v, v, 0, 0, 2, 2);
    const Quad side = __builtin_shufflevector(v, v, 1, 1, 3, 3);
    return __builtin_shufflevector(mid + side, mid - side, 0, 5, 2, 7);
}
[[gnu::always_inline]] inline Oct leftRight(Oct v) noexcept
{
    const Oct mid = __builtin_shufflevector(v, v, 0, 0, 2, 2, 4, 4, 6, 6);
    const Oct side = __builtin_shufflevector(v, v, 1, 1, 3, 3, 5, 5, 7, 7);
    return __builtin_shufflevector(mid + side, mid - side, 0, 9, 2, 11, 4, 13, 6, 15);
}

// Calls step(V {}, j) for the samples j < count that fill a whole V, then
// (below an Oct) step(Quad {}, j) where two are left, then step(Pair {}, j)
// for the rest: the same operations on any width, and no sample left out.
template <typename V, typename Step>
[[gnu::always_inline]] inline void forEachSample(int count, Step&& step) noexcept
{
    int j = 0;
    for (; j + kSamples<V> <= count; j += kSamples<V>)
        step(V {}, j);
    if constexpr (kSamples<V> > kSamples<Quad>)
    {
        if (j + kSamples<Quad> <= count)
        {
            step(Quad {}, j);
            j += kSamples<Quad>;
        }
    }
    for (; j < count; ++j)
        step(Pair {}, j);
}

// cleanOutputs() with the channels the stereo mode shapes known: Shaped
// 2 for both, 0 for neither, 1 for those in the masks (of V and of a Pair).
template <typename V, int Shaped>
[[gnu::always_inline]] inline void cleanOutputRun(const double* x, const double* levelLift, double modeFade,
                                                  LaneMask<V> wide, LaneMask<Pair> narrow, int count,
                                                  double* processed, double* clean) noexcept
{
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        const W v = load<W>(x + 2 * j);
        W y = v;
        if constexpr (Shaped > 0)
            y = v + (v * load<W>(levelLift + 2 * j) - v) * modeFade;
        if constexpr (Shaped == 1)
        {
            if constexpr (sizeof(W) == sizeof(V))
                y = select(wide, y, v);
            else
                y = select(narrow, y, v);
        }
        store(processed + 2 * j, y);
        store(clean + 2 * j, y);
    });
}

template <typename V>
[[gnu::always_inline]] inline void cleanOutputsOf(const double* x, const double* levelLift, double modeFade,
                                                  Lanes shaped, int count, double* processed, double* clean) noexcept
{
    const LaneMask<V> wide = channelMask<V>(shaped);
    const LaneMask<Pair> narrow = channelMask<Pair>(shaped);
    if (shaped[0] && shaped[1])
        cleanOutputRun<V, 2>(x, levelLift, modeFade, wide, narrow, count, processed, clean);
    else if (shaped[0] || shaped[1])
        cleanOutputRun<V, 1>(x, levelLift, modeFade, wide, narrow, count, processed, clean);
    else
        cleanOutputRun<V, 0>(x, levelLift, modeFade, wide, narrow, count, processed, clean);
}

// collect() with the clean sums taken (Clean) or not.
template <typename V, bool Clean>
[[gnu::always_inline]] inline void collectRun(const double* processed, const double* clean, const double* dry,
                                              bool midSide, double G, int count, double* wet, double* cleanSum,
                                              double* drySum) noexcept
{
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        W p = load<W>(processed + 2 * j);
        if (midSide)
            p = leftRight(p);
        store(wet + 2 * j, load<W>(wet + 2 * j) + G * p);
        if constexpr (Clean)
        {
            W c = load<W>(clean + 2 * j);
            if (midSide)
                c = leftRight(c);
            store(cleanSum + 2 * j, load<W>(cleanSum + 2 * j) + G * c);
        }
        store(drySum + 2 * j, load<W>(drySum + 2 * j) + G * load<W>(dry + 2 * j));
    });
}

template <typename V>
[[gnu::always_inline]] inline void collectOf(const double* processed, const double* clean, const double* dry,
                                             bool midSide, double G, int count, double* wet, double* cleanSum,
                                             double* drySum) noexcept
{
    if (cleanSum != nullptr)
        collectRun<V, true>(processed, clean, dry, midSide, G, count, wet, cleanSum, drySum);
    else
        collectRun<V, false>(processed, clean, dry, midSide, G, count, wet, cleanSum, drySum);
}

// The most samples quotientsOf() takes at once: the room for its list of
// the lanes with tiny steps beyond the series' reach.
constexpr int kQuotientStretch = 128;

// The lanes of a mask whose sign bits are set, as bits 0..3.
[[gnu::always_inline]] inline int laneBits(LaneMask<Pair> mask) noexcept
{
    return signBits(mask);
}
[[gnu::always_inline]] inline int laneBits(LaneMask<Quad> mask) noexcept
{
    return signBits(__builtin_shufflevector(mask, mask, 0, 1)) | signBits(__builtin_shufflevector(mask, mask, 2, 3)) << 2;
}

// The first lanes of v, as many as a W holds.
template <typename W, typename V>
[[gnu::always_inline]] inline W leading(V v) noexcept
{
    if constexpr (sizeof(W) == sizeof(V))
        return v;
    else
        return lowerHalf(v);
}

// The long series' terms s[n] of a curve, each on every lane of a V.
template <typename V>
struct SeriesTerms
{
    std::array<V, TipoCurva::Deviation::kSeriesTerms> lanes;

    explicit SeriesTerms(const TipoCurva::Deviation& d) noexcept
    {
        for (std::size_t n = 0; n < lanes.size(); ++n)
            lanes[n] = splat<V>(d.s[n]);
    }
};

// The mid-point deviations d(middle)/k (middle: k times the mid-point) of
// a V whose every lane lies beyond the short series' reach
// (TipoCurva::Deviation::kSeriesReach): each lane from CAST's long series
// where it reaches, else from the curve's lane form, as dStable takes them;
// each form only where some lane needs it.
template <typename V>
[[gnu::always_inline]] inline V beyondShortReach(const TipoCurva::Deviation& d, const SeriesTerms<V>& terms,
                                                 double invK, V middle) noexcept
{
    const LaneMask<V> wide = magnitude(middle) <= splat<V>(d.seriesReach);
    const auto term = [&terms](int n) { return terms.lanes[(std::size_t) n]; };
    if (everyLane(wide))
        return d.longNearZero(middle, term) * invK;
    const V result = d.dLanes(middle) * invK;
    return anyLane(wide) ? select(wide, d.longNearZero(middle, term) * invK, result) : result;
}

// quotients() of count (at most kQuotientStretch) samples. The lanes (their
// indices in out) with a tiny step beyond the short series' reach go into
// beyond; returns how many there are.
template <typename V>
[[gnu::always_inline]] inline int quotientsOf(const double* v, const double* H, int stride,
                                              const BandKernels::Curve& curve, int count, double* out,
                                              int* beyond) noexcept
{
    // The curve in locals: the stores to out might otherwise change it.
    const TipoCurva::Deviation d = *curve.deviation;
    const double k = curve.k;
    const double invK = curve.invK;
    const double reach = d.seriesHolds ? TipoCurva::Deviation::kSeriesReach : -1.0;
    // k on every lane, once: the compiler would build it afresh each step.
    const V kLanes = splat<V>(k);
    int found = 0;
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        const W kW = leading<W>(kLanes);
        const W now = load<W>(v + 2 * j);
        const W before = load<W>(v + 2 * j - 2);
        const W step = now - before;
        const W difference = loadSpaced<W>(H + 2 * stride * j, stride) - loadSpaced<W>(H + 2 * stride * (j - 1), stride);
        W result = difference / step;
        const LaneMask<W> tiny = magnitude(kW * step) <= splat<W>(1e-4);
        if (anyLane(tiny))
        {
            const W middle = kW * (now + before) * 0.5;
            const LaneMask<W> near = magnitude(middle) <= splat<W>(reach);
            result = select(tiny & near, d.nearZero(middle) * invK, result);
            for (int far = laneBits(tiny & ~near); far != 0; far &= far - 1)
                beyond[found++] = 2 * j + __builtin_ctz((unsigned) far);
        }
        store(out + 2 * j, result);
    });
    return found;
}

// After quotientsOf() found tiny steps beyond the short series' reach:
// their mid-points, from CAST's long series or the curve's lane form, at
// the lanes of out listed in beyond, a V's lanes' worth at a time (the last
// V filled up with copies of the last lane). A pass of their own: either
// form inline would weigh on every sample of that loop, and most tiny steps
// leave the other lanes of their V alone.
template <typename V>
[[gnu::always_inline]] inline void farMidPointsOf(const double* v, const BandKernels::Curve& curve, const int* beyond,
                                                  int found, double* out) noexcept
{
    constexpr int kLanes = (int) (sizeof(V) / sizeof(double));
    // The curve in locals: the stores to out might otherwise change it.
    const TipoCurva::Deviation d = *curve.deviation;
    const double k = curve.k;
    const double invK = curve.invK;
    const SeriesTerms<V> terms(d);
    for (int i = 0; i < found; i += kLanes)
    {
        V middle;
        for (int lane = 0; lane < kLanes; ++lane)
        {
            const int at = beyond[std::min(i + lane, found - 1)];
            middle[lane] = k * (v[at] + v[at - 2]) * 0.5;
        }
        const V result = beyondShortReach(d, terms, invK, middle);
        for (int lane = 0; lane < kLanes && i + lane < found; ++lane)
            out[beyond[i + lane]] = result[lane];
    }
}

// seriesMidPoints() at sample j (and j + 1 for a Quad): false where the
// series does not reach.
template <typename W>
[[gnu::always_inline]] inline bool seriesMidPointAt(const double* v, const TipoCurva::Deviation& d, double k,
                                                    double invK, int j, double* out) noexcept
{
    const W now = load<W>(v + 2 * j);
    const W before = load<W>(v + 2 * j - 2);
    const W middle = splat<W>(k) * (now + before) * 0.5;
    const W size = magnitude(middle);
    const LaneMask<W> reached = (magnitude(splat<W>(k) * (now - before)) <= splat<W>(1e-4))
                              & (size <= splat<W>(d.seriesReach));
    if (!everyLane(reached))
        return false;
    const LaneMask<W> near = size <= splat<W>(TipoCurva::Deviation::kSeriesReach);
    W result = d.nearZero(middle) * invK;
    if (!everyLane(near))
        result = select(near, result, d.longNearZero(middle) * invK);
    store(out + 2 * j, result);
    return true;
}

template <typename V>
[[gnu::always_inline]] inline bool seriesMidPointsOf(const double* v, const BandKernels::Curve& curve, int count,
                                                     double* out) noexcept
{
    if (!curve.deviation->seriesHolds)
        return false;
    // The curve in locals: the stores to out might otherwise change it.
    const TipoCurva::Deviation d = *curve.deviation;
    const double k = curve.k;
    const double invK = curve.invK;
    constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));
    int j = 0;
    for (; j + kSamples <= count; j += kSamples)
        if (!seriesMidPointAt<V>(v, d, k, invK, j, out))
            return false;
    for (; j < count; ++j)
        if (!seriesMidPointAt<Pair>(v, d, k, invK, j, out))
            return false;
    return true;
}

// The doubles at base + index and base + index + 1 of each lane, into first
// and second: each lane's two read as one Pair, the lanes sorted after.
[[gnu::always_inline]] inline void neighbours(const double* base, LaneMask<Pair> index, Pair& first,
                                              Pair& second) noexcept
{
    const Pair p0 = load<Pair>(base + index[0]);
    const Pair p1 = load<Pair>(base + index[1]);
    first = __builtin_shufflevector(p0, p1, 0, 2);
    second = __builtin_shufflevector(p0, p1, 1, 3);
}
[[gnu::always_inline]] inline void neighbours(const double* base, LaneMask<Quad> index, Quad& first,
                                              Quad& second) noexcept
{
    const Quad p02 = join(load<Pair>(base + index[0]), load<Pair>(base + index[2]));
    const Quad p13 = join(load<Pair>(base + index[1]), load<Pair>(base + index[3]));
    first = __builtin_shufflevector(p02, p13, 0, 4, 2, 6);
    second = __builtin_shufflevector(p02, p13, 1, 5, 3, 7);
}
[[gnu::always_inline]] inline void neighbours(const double* base, LaneMask<Oct> index, Oct& first,
                                              Oct& second) noexcept
{
    const Oct p0246 = join(join(load<Pair>(base + index[0]), load<Pair>(base + index[2])),
                           join(load<Pair>(base + index[4]), load<Pair>(base + index[6])));
    const Oct p1357 = join(join(load<Pair>(base + index[1]), load<Pair>(base + index[3])),
                           join(load<Pair>(base + index[5]), load<Pair>(base + index[7])));
    first = __builtin_shufflevector(p0246, p1357, 0, 8, 2, 10, 4, 12, 6, 14);
    second = __builtin_shufflevector(p0246, p1357, 1, 9, 3, 11, 5, 13, 7, 15);
}

// The square root of each lane, correctly rounded as std::sqrt's.
[[gnu::always_inline]] inline Pair squareRoot(Pair x) noexcept
{
    return (Pair) _mm_sqrt_pd((__m128d) x);
}
[[gnu::always_inline]] inline Quad squareRoot(Quad x) noexcept
{
    return join(squareRoot(lowerHalf(x)), squareRoot(upperHalf(x)));
}
// GCC leaves the halves' square roots apart; one AVX-512 instruction does.
[[gnu::always_inline]] inline Oct squareRoot(Oct x) noexcept
{
#if defined(__clang__)
    return join(squareRoot(lowerHalf(x)), squareRoot(upperHalf(x)));
#else
    constexpr int kCurrentRounding = 4;
    return __builtin_ia32_sqrtpd512_mask(x, x, (unsigned char) 0xff, kCurrentRounding);
#endif
}

// Shaper::fundamentalGain() on every lane: the same operations, so the
// same bits.
template <typename W>
[[gnu::always_inline]] inline W fundamentalGainOf(const Shaper::GainRow& row, W A) noexcept
{
    constexpr int kColumns = Shaper::kColumns;
    constexpr double kWhole = 4503599627370496.0; // 2^52: sums round to whole numbers
    const W capped = select(splat<W>(Shaper::kMaxAmplitude) < A, splat<W>(Shaper::kMaxAmplitude), A);
    const W ka = 127.0 * squareRoot(capped * (1.0 / Shaper::kMaxAmplitude));
    // The column (int) ka, at most kColumns - 2: ka rounded, less one where
    // it rounded up, in the low bits of 2^52 + column; each line is two
    // doubles.
    const W rounded = (ka + splat<W>(kWhole)) - splat<W>(kWhole);
    W column = select(ka < rounded, rounded - 1.0, rounded);
    column = select(splat<W>(kColumns - 2.0) < column, splat<W>(kColumns - 2.0), column);
    const LaneMask<W> index = (LaneMask<W>) (2.0 * column + splat<W>(kWhole)) - (LaneMask<W>) splat<W>(kWhole);
    W offset, slope;
    neighbours(reinterpret_cast<const double*>(row.lines), index, offset, slope);
    return offset + slope * capped;
}

template <typename V>
[[gnu::always_inline]] inline void fundamentalGainsOf(const Shaper::GainRow& shared, double drive,
                                                      const double* envelopes, int count, double* out) noexcept
{
    // The row in a local, which the stores to out cannot change.
    const Shaper::GainRow row = shared;
    if (!row.driven)
        forEachSample<V>(count, [&](auto width, int j) { store(out + 2 * j, splat<decltype(width)>(1.0)); });
    else
        forEachSample<V>(count, [&](auto width, int j) {
            using W = decltype(width);
            store(out + 2 * j, fundamentalGainOf<W>(row, drive * load<W>(envelopes + 2 * j)));
        });
}

// harmonics() with the parts in use known: Add (m < 1) and Melt (m > 0).
template <typename V, bool Add, bool Melt>
[[gnu::always_inline]] inline void harmonicsRun(const BandKernels::Harmonics& r) noexcept
{
    const double m = r.melt;
    forEachSample<V>(r.count, [&](auto width, int j) {
        using W = decltype(width);
        const int i = 2 * j;
        W h {};
        W q {};
        if constexpr (Add)
        {
            // The mid-point gives the linear part the half-sample delay of
            // the anti-aliased one.
            const W mid = 0.5 * (load<W>(r.xn + i) + load<W>(r.xn + i - 2));
            h = (1.0 - m) * ((1.0 - r.addFundamental) * mid + load<W>(r.a + i)) * load<W>(r.inverse + i);
        }
        if constexpr (Melt)
        {
            const W x = load<W>(r.xv + i);
            const W F = load<W>(r.F + i);
            const W mid = 0.5 * (x + load<W>(r.xv + i - 2));
            h += m * ((1.0 - F) * mid + load<W>(r.d + i));
            q = m * (1.0 - F) * x;
        }
        store(r.h + i, h);
        store(r.q + i, q);
    });
}

template <typename V>
[[gnu::always_inline]] inline void harmonicsOf(const BandKernels::Harmonics& shared) noexcept
{
    // The run in a local, which the stores to h and q cannot change, and
    // the parts in use decided once for the run.
    const BandKernels::Harmonics r = shared;
    const double m = r.melt;
    if (m < 1.0 && m > 0.0)
        harmonicsRun<V, true, true>(r);
    else if (m < 1.0)
        harmonicsRun<V, true, false>(r);
    else if (m > 0.0)
        harmonicsRun<V, false, true>(r);
    else
        harmonicsRun<V, false, false>(r);
}

template <typename V>
[[gnu::always_inline]] inline void shapedOutputsOf(const double* x, const double* hf, const double* q,
                                                   const double* levelLift, double typeFade, double modeFade,
                                                   int count, double* processed) noexcept
{
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        const int i = 2 * j;
        const W v = load<W>(x + i);
        const W y = v + load<W>(hf + i) - typeFade * load<W>(q + i);
        store(processed + i, v + (y * load<W>(levelLift + i) - v) * modeFade);
    });
}

// Two maps of the same width as one of twice the width, a's lanes first.
template <typename Half>
[[gnu::always_inline]] inline auto joined(const SvfMap<Half>& a, const SvfMap<Half>& b) noexcept
{
    SvfMap<decltype(join(Half {}, Half {}))> m;
    m.a11 = join(a.a11, b.a11);
    m.a12 = join(a.a12, b.a12);
    m.b1 = join(a.b1, b.b1);
    m.a21 = join(a.a21, b.a21);
    m.a22 = join(a.a22, b.a22);
    m.b2 = join(a.b2, b.b2);
    m.c1 = join(a.c1, b.c1);
    m.c2 = join(a.c2, b.c2);
    m.d = join(a.d, b.d);
    m.s1 = join(a.s1, b.s1);
    m.s2 = join(a.s2, b.s2);
    return m;
}

// Three maps as one of eight lanes, a's in lanes 0-1, b's in 2-3 and c's in
// 4-5; lanes 6-7 idle.
[[gnu::always_inline]] inline SvfMap<Oct> joined(const SvfMap<Pair>& a, const SvfMap<Pair>& b,
                                                 const SvfMap<Pair>& c) noexcept
{
    return joined(joined(a, b), joined(c, SvfMap<Pair> {}));
}

// The inverse of joined() for the states, the only part a run changes: lanes
// 0-1 back to a, lanes 2-3 to b.
[[gnu::always_inline]] inline void splitStates(const SvfMap<Quad>& q, SvfMap<Pair>& a, SvfMap<Pair>& b) noexcept
{
    a.s1 = lowerHalf(q.s1);
    a.s2 = lowerHalf(q.s2);
    b.s1 = upperHalf(q.s1);
    b.s2 = upperHalf(q.s2);
}

// The same for three maps.
[[gnu::always_inline]] inline void splitStates(const SvfMap<Oct>& o, SvfMap<Pair>& a, SvfMap<Pair>& b,
                                               SvfMap<Pair>& c) noexcept
{
    SvfMap<Quad> ab;
    ab.s1 = lowerHalf(o.s1);
    ab.s2 = lowerHalf(o.s2);
    splitStates(ab, a, b);
    c.s1 = lowerHalf(upperHalf(o.s1));
    c.s2 = lowerHalf(upperHalf(o.s2));
}

// filterHarmonics() with the first 2 Quads bands two by two in Quads and the
// next Pairs one by one: each lane takes the operations a band's Pair
// would, so the bits do not depend on the grouping.
template <int Quads, int Pairs>
[[gnu::always_inline]] inline void filterHarmonicsOf(const BandKernels::HarmonicFilters* bands, int length) noexcept
{
    // The filters in locals, so their states stay in registers.
    std::array<SvfMap<Quad>, Quads> dcBlocks, limits;
    std::array<Quad, Quads> fades;
    for (int i = 0; i < Quads; ++i)
    {
        const BandKernels::HarmonicFilters& a = bands[2 * i];
        const BandKernels::HarmonicFilters& b = bands[2 * i + 1];
        dcBlocks[(std::size_t) i] = joined(*a.dcBlock, *b.dcBlock);
        limits[(std::size_t) i] = joined(*a.limit, *b.limit);
        fades[(std::size_t) i] = join(both(a.fade), both(b.fade));
    }
    std::array<SvfMap<Pair>, Pairs> dcBlock, limit;
    std::array<double, Pairs> fade;
    for (int i = 0; i < Pairs; ++i)
    {
        dcBlock[(std::size_t) i] = *bands[2 * Quads + i].dcBlock;
        limit[(std::size_t) i] = *bands[2 * Quads + i].limit;
        fade[(std::size_t) i] = bands[2 * Quads + i].fade;
    }
    // The bands' arrays in locals too, which the stores to them cannot change.
    std::array<double*, 2 * Quads + Pairs> h;
    for (std::size_t k = 0; k < h.size(); ++k)
        h[k] = bands[k].h;
    for (int j = 0; j < length; ++j)
    {
        for (std::size_t i = 0; i < (std::size_t) Quads; ++i)
        {
            double* a = h[2 * i] + 2 * j;
            double* b = h[2 * i + 1] + 2 * j;
            const Quad x = join(load<Pair>(a), load<Pair>(b));
            const Quad y = limits[i].step(dcBlocks[i].step(fades[i] * x));
            store(a, lowerHalf(y));
            store(b, upperHalf(y));
        }
        for (std::size_t i = 0; i < (std::size_t) Pairs; ++i)
        {
            double* x = h[2 * Quads + i] + 2 * j;
            store(x, limit[i].step(dcBlock[i].step(fade[i] * load<Pair>(x))));
        }
    }
    for (int i = 0; i < Quads; ++i)
    {
        splitStates(dcBlocks[(std::size_t) i], *bands[2 * i].dcBlock, *bands[2 * i + 1].dcBlock);
        splitStates(limits[(std::size_t) i], *bands[2 * i].limit, *bands[2 * i + 1].limit);
    }
    for (int i = 0; i < Pairs; ++i)
    {
        *bands[2 * Quads + i].dcBlock = dcBlock[(std::size_t) i];
        *bands[2 * Quads + i].limit = limit[(std::size_t) i];
    }
}

// filterHarmonics() of three bands, with four lanes to a vector: the first
// two bands as filterHarmonicsOf<1, 0>() runs them, and the third band's DC
// block and limit as the halves of one Quad, the limit taking at each step
// what the DC block gave at the step before. The first step leaves the
// limit's lanes alone and an extra last step the DC block's; each lane
// takes the operations its band's own map would.
[[gnu::always_inline]] inline void filterThreeBands(const BandKernels::HarmonicFilters* bands, int length) noexcept
{
    const BandKernels::HarmonicFilters& a = bands[0];
    const BandKernels::HarmonicFilters& b = bands[1];
    const BandKernels::HarmonicFilters& c = bands[2];
    SvfMap<Quad> dcBlocks = joined(*a.dcBlock, *b.dcBlock);
    SvfMap<Quad> limits = joined(*a.limit, *b.limit);
    SvfMap<Quad> third = joined(*c.dcBlock, *c.limit);
    const Quad fades = join(both(a.fade), both(b.fade));
    const double fade = c.fade;
    double* const ha = a.h;
    double* const hb = b.h;
    double* const hc = c.h;
    Pair blocked {}; // the third band's DC block's output at the step before
    const auto thirdStep = [&](auto edge, int j, LaneMask<Quad> live) {
        const Quad x = join(j < length ? fade * load<Pair>(hc + 2 * j) : Pair {}, blocked);
        const Quad y = decltype(edge)::value ? third.step(x, live) : third.step(x);
        blocked = lowerHalf(y);
        if (j > 0)
            store(hc + 2 * (j - 1), upperHalf(y));
    };
    for (int j = 0; j < length; ++j)
    {
        const Quad x = join(load<Pair>(ha + 2 * j), load<Pair>(hb + 2 * j));
        const Quad y = limits.step(dcBlocks.step(fades * x));
        store(ha + 2 * j, lowerHalf(y));
        store(hb + 2 * j, upperHalf(y));
        if (j == 0)
            thirdStep(std::true_type {}, j, LaneMask<Quad> { -1, -1, 0, 0 });
        else
            thirdStep(std::false_type {}, j, LaneMask<Quad> {});
    }
    if (length > 0)
        thirdStep(std::true_type {}, length, LaneMask<Quad> { 0, 0, -1, -1 });
    splitStates(dcBlocks, *a.dcBlock, *b.dcBlock);
    splitStates(limits, *a.limit, *b.limit);
    splitStates(third, *c.dcBlock, *c.limit);
}

// filterHarmonics() of three bands, with eight lanes to a vector: the three
// bands' chains side by side in one, each lane taking the operations its
// band's own map would.
[[gnu::always_inline]] inline void filterThreeBandsAtOnce(const BandKernels::HarmonicFilters* bands,
                                                          int length) noexcept
{
    const BandKernels::HarmonicFilters& a = bands[0];
    const BandKernels::HarmonicFilters& b = bands[1];
    const BandKernels::HarmonicFilters& c = bands[2];
    SvfMap<Oct> dcBlocks = joined(*a.dcBlock, *b.dcBlock, *c.dcBlock);
    SvfMap<Oct> limits = joined(*a.limit, *b.limit, *c.limit);
    const Oct fades = join(join(both(a.fade), both(b.fade)), join(both(c.fade), Pair {}));
    double* const ha = a.h;
    double* const hb = b.h;
    double* const hc = c.h;
    for (int j = 0; j < length; ++j)
    {
        const Oct x = join(join(load<Pair>(ha + 2 * j), load<Pair>(hb + 2 * j)), join(load<Pair>(hc + 2 * j), Pair {}));
        const Oct y = limits.step(dcBlocks.step(fades * x));
        store(ha + 2 * j, lowerHalf(lowerHalf(y)));
        store(hb + 2 * j, upperHalf(lowerHalf(y)));
        store(hc + 2 * j, lowerHalf(upperHalf(y)));
    }
    splitStates(dcBlocks, *a.dcBlock, *b.dcBlock, *c.dcBlock);
    splitStates(limits, *a.limit, *b.limit, *c.limit);
}

void filterHarmonicsBaseline(const BandKernels::HarmonicFilters* bands, int count, int length) noexcept
{
    switch (count)
    {
        case 1: filterHarmonicsOf<0, 1>(bands, length); break;
        case 2: filterHarmonicsOf<0, 2>(bands, length); break;
        default: filterHarmonicsOf<0, 3>(bands, length); break;
    }
}

__attribute__((target("avx2"))) void filterHarmonicsAvx2(const BandKernels::HarmonicFilters* bands, int count,
                                                         int length) noexcept
{
    switch (count)
    {
        case 1: filterHarmonicsOf<0, 1>(bands, length); break;
        case 2: filterHarmonicsOf<1, 0>(bands, length); break;
        default: filterThreeBands(bands, length); break;
    }
}

__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void
filterHarmonicsAvx512(const BandKernels::HarmonicFilters* bands, int count, int length) noexcept
{
    switch (count)
    {
        case 1: filterHarmonicsOf<0, 1>(bands, length); break;
        case 2: filterHarmonicsOf<1, 0>(bands, length); break;
        default: filterThreeBandsAtOnce(bands, length); break;
    }
}

// The kernels at every level: the same source, one, two or four samples
// per step.
#define TX_BAND_KERNELS(suffix, V, attributes)                                                                         \
    attributes void collect##suffix(const double* processed, const double* clean, const double* dry, bool midSide,     \
                                    double G, int count, double* wet, double* cleanSum, double* drySum) noexcept       \
    {                                                                                                                  \
        collectOf<V>(processed, clean, dry, midSide, G, count, wet, cleanSum, drySum);                                 \
    }                                                                                                                  \
    attributes void fundamentalGains##suffix(const Shaper::GainRow& row, double drive, const double* envelopes,        \
                                             int count, double* out) noexcept                                          \
    {                                                                                                                  \
        fundamentalGainsOf<V>(row, drive, envelopes, count, out);                                                      \
    }                                                                                                                  \
    attributes void harmonics##suffix(const BandKernels::Harmonics& run) noexcept { harmonicsOf<V>(run); }

// The kernels whose AVX-512 form with an Oct measured no faster than their
// AVX2 one, which that level takes: at the baseline and AVX2 levels only.
#define TX_NARROW_BAND_KERNELS(suffix, V, attributes)                                                                  \
    attributes void cleanOutputs##suffix(const double* x, const double* levelLift, double modeFade, Lanes shaped,      \
                                         int count, double* processed, double* clean) noexcept                         \
    {                                                                                                                  \
        cleanOutputsOf<V>(x, levelLift, modeFade, shaped, count, processed, clean);                                    \
    }                                                                                                                  \
    [[gnu::noinline]] attributes void farMidPoints##suffix(const double* v, const BandKernels::Curve& curve,           \
                                                            const int* beyond, int found, double* out) noexcept        \
    {                                                                                                                  \
        farMidPointsOf<V>(v, curve, beyond, found, out);                                                               \
    }                                                                                                                  \
    attributes bool quotients##suffix(const double* v, const double* H, int stride, const BandKernels::Curve& curve,   \
                                      int count, double* out) noexcept                                                 \
    {                                                                                                                  \
        const bool laneForm = TipoCurva::hasLaneForm(curve.deviation->type);                                           \
        bool left = false;                                                                                             \
        for (int at = 0; at < count; at += kQuotientStretch)                                                           \
        {                                                                                                              \
            const int n = std::min(kQuotientStretch, count - at);                                                      \
            std::array<int, 2 * kQuotientStretch> beyond;                                                              \
            const int found = quotientsOf<V>(v + 2 * at, H + 2 * stride * at, stride, curve, n, out + 2 * at,          \
                                             beyond.data());                                                           \
            if (found > 0 && laneForm)                                                                                 \
                farMidPoints##suffix(v + 2 * at, curve, beyond.data(), found, out + 2 * at);                           \
            left = left || (found > 0 && !laneForm);                                                                   \
        }                                                                                                              \
        return left;                                                                                                   \
    }                                                                                                                  \
    attributes bool seriesMidPoints##suffix(const double* v, const BandKernels::Curve& curve, int count,               \
                                            double* out) noexcept                                                      \
    {                                                                                                                  \
        return seriesMidPointsOf<V>(v, curve, count, out);                                                             \
    }                                                                                                                  \
    attributes void shapedOutputs##suffix(const double* x, const double* hf, const double* q, const double* levelLift, \
                                          double typeFade, double modeFade, int count, double* processed) noexcept     \
    {                                                                                                                  \
        shapedOutputsOf<V>(x, hf, q, levelLift, typeFade, modeFade, count, processed);                                 \
    }

TX_BAND_KERNELS(Baseline, Pair, )
TX_NARROW_BAND_KERNELS(Baseline, Pair, )
TX_BAND_KERNELS(Avx2, Quad, __attribute__((target("avx2"))))
TX_NARROW_BAND_KERNELS(Avx2, Quad, __attribute__((target("avx2"))))
TX_BAND_KERNELS(Avx512, Oct, __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))))
#undef TX_BAND_KERNELS
#undef TX_NARROW_BAND_KERNELS

} // namespace

const BandKernels& BandKernels::at(simd::Level level) noexcept
{
    static constexpr BandKernels baseline { cleanOutputsBaseline, collectBaseline, quotientsBaseline,
                                            seriesMidPointsBaseline, fundamentalGainsBaseline, harmonicsBaseline,
                                            shapedOutputsBaseline, filterHarmonicsBaseline };
    static constexpr BandKernels avx2 { cleanOutputsAvx2, collectAvx2, quotientsAvx2, seriesMidPointsAvx2,
                                        fundamentalGainsAvx2, harmonicsAvx2, shapedOutputsAvx2, filterHarmonicsAvx2 };
    static constexpr BandKernels avx512 { cleanOutputsAvx2,      collectAvx512,          quotientsAvx2,
                                          seriesMidPointsAvx2,   fundamentalGainsAvx512, harmonicsAvx512,
                                          shapedOutputsAvx2,     filterHarmonicsAvx512 };
    switch (level)
    {
        case simd::Level::avx512: return avx512;
        case simd::Level::avx2: return avx2;
        default: return baseline;
    }
}

} // namespace tx
