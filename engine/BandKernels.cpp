#include "BandKernels.h"

#include <algorithm>
#include <cstring>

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

template <typename V>
[[gnu::always_inline]] inline bool anyLane(LaneMask<V> mask) noexcept
{
    bool any = false;
    for (int i = 0; i < (int) (sizeof(V) / sizeof(double)); ++i)
        any = any || mask[i] != 0;
    return any;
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

// Calls step(V {}, j) for the samples j < count that fill a whole V, then
// step(Pair {}, j) for the rest: the same operations on either width.
template <typename V, typename Step>
[[gnu::always_inline]] inline void forEachSample(int count, Step&& step) noexcept
{
    constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));
    int j = 0;
    for (; j + kSamples <= count; j += kSamples)
        step(V {}, j);
    for (; j < count; ++j)
        step(Pair {}, j);
}

template <typename V>
[[gnu::always_inline]] inline void cleanOutputsOf(const double* x, const double* levelLift, double modeFade,
                                                  Lanes shaped, int count, double* processed, double* clean) noexcept
{
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        const W v = load<W>(x + 2 * j);
        const W y = select(channelMask<W>(shaped), v + (v * load<W>(levelLift + 2 * j) - v) * modeFade, v);
        store(processed + 2 * j, y);
        store(clean + 2 * j, y);
    });
}

template <typename V>
[[gnu::always_inline]] inline void collectOf(const double* processed, const double* clean, const double* dry,
                                             bool midSide, double G, int count, double* wet, double* cleanSum,
                                             double* drySum) noexcept
{
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        W p = load<W>(processed + 2 * j);
        W c = load<W>(clean + 2 * j);
        if (midSide)
        {
            p = leftRight(p);
            c = leftRight(c);
        }
        store(wet + 2 * j, load<W>(wet + 2 * j) + G * p);
        store(cleanSum + 2 * j, load<W>(cleanSum + 2 * j) + G * c);
        store(drySum + 2 * j, load<W>(drySum + 2 * j) + G * load<W>(dry + 2 * j));
    });
}

template <typename V>
[[gnu::always_inline]] inline bool quotientsOf(const double* v, const double* H, int stride,
                                               const BandKernels::Curve& curve, int count, double* out,
                                               int& firstBeyond, int& endBeyond) noexcept
{
    const TipoCurva::Deviation& d = *curve.deviation;
    const double reach = d.seriesHolds ? TipoCurva::Deviation::kSeriesReach : -1.0;
    firstBeyond = count;
    endBeyond = 0;
    forEachSample<V>(count, [&](auto width, int j) {
        using W = decltype(width);
        const W now = load<W>(v + 2 * j);
        const W before = load<W>(v + 2 * j - 2);
        const W step = now - before;
        const W difference = loadSpaced<W>(H + 2 * stride * j, stride) - loadSpaced<W>(H + 2 * stride * (j - 1), stride);
        W result = difference / step;
        const LaneMask<W> tiny = magnitude(splat<W>(curve.k) * step) <= splat<W>(1e-4);
        if (anyLane<W>(tiny))
        {
            const W middle = splat<W>(curve.k) * (now + before) * 0.5;
            const LaneMask<W> near = magnitude(middle) <= splat<W>(reach);
            result = select(tiny & near, d.nearZero(middle) * curve.invK, result);
            if (anyLane<W>(tiny & ~near))
            {
                firstBeyond = std::min(firstBeyond, j);
                endBeyond = j + (int) (sizeof(W) / sizeof(Pair));
            }
        }
        store(out + 2 * j, result);
    });
    return endBeyond > 0;
}

// After quotientsOf() found tiny steps beyond the series' reach: their
// mid-points from the curve's lane form, at sample j (and j + 1 for a Quad).
// A pass of their own over the stretch of the run that holds them: the lane
// form inline would weigh on every sample of that loop.
template <typename W>
[[gnu::always_inline]] inline void farMidPointAt(const double* v, const TipoCurva::Deviation& d, double k,
                                                 double invK, int j, double* out) noexcept
{
    const W now = load<W>(v + 2 * j);
    const W before = load<W>(v + 2 * j - 2);
    const W middle = splat<W>(k) * (now + before) * 0.5;
    LaneMask<W> far = magnitude(splat<W>(k) * (now - before)) <= splat<W>(1e-4);
    if (d.seriesHolds)
        far &= magnitude(middle) > splat<W>(TipoCurva::Deviation::kSeriesReach);
    if (anyLane<W>(far))
        store(out + 2 * j, select(far, d.dLanes(middle) * invK, load<W>(out + 2 * j)));
}

template <typename V>
[[gnu::always_inline]] inline void farMidPointsOf(const double* v, const BandKernels::Curve& curve, int first,
                                                  int end, double* out) noexcept
{
    const TipoCurva::Deviation& d = *curve.deviation;
    constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));
    int j = first;
    for (; j + kSamples <= end; j += kSamples)
        farMidPointAt<V>(v, d, curve.k, curve.invK, j, out);
    for (; j < end; ++j)
        farMidPointAt<Pair>(v, d, curve.k, curve.invK, j, out);
}

// seriesMidPoints() at sample j (and j + 1 for a Quad): false where the
// series does not reach.
template <typename W>
[[gnu::always_inline]] inline bool seriesMidPointAt(const double* v, const BandKernels::Curve& curve, int j,
                                                    double* out) noexcept
{
    const W now = load<W>(v + 2 * j);
    const W before = load<W>(v + 2 * j - 2);
    const W middle = splat<W>(curve.k) * (now + before) * 0.5;
    const LaneMask<W> reached = (magnitude(splat<W>(curve.k) * (now - before)) <= splat<W>(1e-4))
                              & (magnitude(middle) <= splat<W>(TipoCurva::Deviation::kSeriesReach));
    for (int i = 0; i < (int) (sizeof(W) / sizeof(double)); ++i)
        if (reached[i] == 0)
            return false;
    store(out + 2 * j, curve.deviation->nearZero(middle) * curve.invK);
    return true;
}

template <typename V>
[[gnu::always_inline]] inline bool seriesMidPointsOf(const double* v, const BandKernels::Curve& curve, int count,
                                                     double* out) noexcept
{
    if (!curve.deviation->seriesHolds)
        return false;
    constexpr int kSamples = (int) (sizeof(V) / sizeof(Pair));
    int j = 0;
    for (; j + kSamples <= count; j += kSamples)
        if (!seriesMidPointAt<V>(v, curve, j, out))
            return false;
    for (; j < count; ++j)
        if (!seriesMidPointAt<Pair>(v, curve, j, out))
            return false;
    return true;
}

template <typename V>
[[gnu::always_inline]] inline void harmonicsOf(const BandKernels::Harmonics& r) noexcept
{
    const double m = r.melt;
    forEachSample<V>(r.count, [&](auto width, int j) {
        using W = decltype(width);
        const int i = 2 * j;
        W h {};
        W q {};
        if (m < 1.0)
        {
            // The mid-point gives the linear part the half-sample delay of
            // the anti-aliased one.
            const W mid = 0.5 * (load<W>(r.xn + i) + load<W>(r.xn + i - 2));
            h = (1.0 - m) * ((1.0 - r.addFundamental) * mid + load<W>(r.a + i)) * load<W>(r.inverse + i);
        }
        if (m > 0.0)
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

// Each kernel at both levels: the same source, one or two samples per step.
#define TX_BAND_KERNELS(suffix, V, attributes)                                                                        \
    attributes void cleanOutputs##suffix(const double* x, const double* levelLift, double modeFade, Lanes shaped,      \
                                         int count, double* processed, double* clean) noexcept                         \
    {                                                                                                                  \
        cleanOutputsOf<V>(x, levelLift, modeFade, shaped, count, processed, clean);                                    \
    }                                                                                                                  \
    attributes void collect##suffix(const double* processed, const double* clean, const double* dry, bool midSide,     \
                                    double G, int count, double* wet, double* cleanSum, double* drySum) noexcept       \
    {                                                                                                                  \
        collectOf<V>(processed, clean, dry, midSide, G, count, wet, cleanSum, drySum);                                 \
    }                                                                                                                  \
    [[gnu::noinline]] attributes void farMidPoints##suffix(const double* v, const BandKernels::Curve& curve,          \
                                                            int first, int end, double* out) noexcept                  \
    {                                                                                                                  \
        farMidPointsOf<V>(v, curve, first, end, out);                                                                  \
    }                                                                                                                  \
    attributes bool quotients##suffix(const double* v, const double* H, int stride, const BandKernels::Curve& curve,  \
                                      int count, double* out) noexcept                                                 \
    {                                                                                                                  \
        int first = 0, end = 0;                                                                                        \
        if (!quotientsOf<V>(v, H, stride, curve, count, out, first, end))                                              \
            return false;                                                                                              \
        if (!TipoCurva::hasLaneForm(curve.deviation->type))                                                            \
            return true;                                                                                               \
        farMidPoints##suffix(v, curve, first, end, out);                                                               \
        return false;                                                                                                  \
    }                                                                                                                  \
    attributes bool seriesMidPoints##suffix(const double* v, const BandKernels::Curve& curve, int count,             \
                                            double* out) noexcept                                                      \
    {                                                                                                                  \
        return seriesMidPointsOf<V>(v, curve, count, out);                                                             \
    }                                                                                                                  \
    attributes void harmonics##suffix(const BandKernels::Harmonics& run) noexcept { harmonicsOf<V>(run); }             \
    attributes void shapedOutputs##suffix(const double* x, const double* hf, const double* q, const double* levelLift, \
                                          double typeFade, double modeFade, int count, double* processed) noexcept     \
    {                                                                                                                  \
        shapedOutputsOf<V>(x, hf, q, levelLift, typeFade, modeFade, count, processed);                                 \
    }

TX_BAND_KERNELS(Baseline, Pair, )
TX_BAND_KERNELS(Avx2, Quad, __attribute__((target("avx2"))))
#undef TX_BAND_KERNELS

} // namespace

const BandKernels& BandKernels::at(simd::Level level) noexcept
{
    static constexpr BandKernels baseline { cleanOutputsBaseline, collectBaseline, quotientsBaseline,
                                            seriesMidPointsBaseline, harmonicsBaseline, shapedOutputsBaseline };
    static constexpr BandKernels avx2 { cleanOutputsAvx2, collectAvx2, quotientsAvx2, seriesMidPointsAvx2,
                                        harmonicsAvx2, shapedOutputsAvx2 };
    return level >= simd::Level::avx2 ? avx2 : baseline;
}

} // namespace tx
