#include "FirKernels.h"

#include <cstring>

namespace tx
{

namespace
{

// 16, 32 and 64 bytes of one sample type: the baseline, AVX2 and AVX-512
// vectors.
template <typename Sample, int Bytes>
using Vector __attribute__((vector_size(Bytes))) = Sample;

// The input that meets tap k for the first of the outputs a vector holds:
// one sample, or the two that share the tap in a symmetric filter.
template <bool Symmetric, typename Sample, typename V>
[[gnu::always_inline]] inline V tapInput(const Sample* in, int k, int last) noexcept
{
    V a;
    std::memcpy(&a, in + k, sizeof a);
    if constexpr (Symmetric)
    {
        V b;
        std::memcpy(&b, in + last - k, sizeof b);
        a = a + b;
    }
    return a;
}

// Groups vectors of consecutive outputs at once: independent sums, so the
// additions of one group overlap those of the next.
template <bool Symmetric, typename Sample, typename V, int Groups>
[[gnu::always_inline]] inline void outputs(const Sample* taps, int n, const Sample* in, Sample* out) noexcept
{
    constexpr int kWidth = (int) (sizeof(V) / sizeof(Sample));
    const int last = 2 * n - 1;
    V acc[Groups] {};
    for (int k = 0; k < n; ++k)
    {
        const Sample c = taps[k];
        for (int g = 0; g < Groups; ++g)
            acc[g] = acc[g] + c * tapInput<Symmetric, Sample, V>(in + g * kWidth, k, last);
    }
    std::memcpy(out, acc, sizeof acc);
}

template <bool Symmetric, typename Sample, int Bytes>
[[gnu::always_inline]] inline void filter(const Sample* taps, int n, const Sample* in, int count, Sample* out) noexcept
{
    using V = Vector<Sample, Bytes>;
    constexpr int kWidth = (int) (sizeof(V) / sizeof(Sample));
    // Eight sums in flight keep the adder busy while each waits for the
    // one before it; four for what is left over.
    int t = 0;
    for (; t + 8 * kWidth <= count; t += 8 * kWidth)
        outputs<Symmetric, Sample, V, 8>(taps, n, in + t, out + t);
    if (t + 4 * kWidth <= count)
    {
        outputs<Symmetric, Sample, V, 4>(taps, n, in + t, out + t);
        t += 4 * kWidth;
    }
    for (; t + kWidth <= count; t += kWidth)
        outputs<Symmetric, Sample, V, 1>(taps, n, in + t, out + t);
    for (; t < count; ++t)
        outputs<Symmetric, Sample, Sample, 1>(taps, n, in + t, out + t);
}

template <typename Sample>
void directBaseline(const Sample* taps, int n, const Sample* in, int count, Sample* out) noexcept
{
    filter<false, Sample, 16>(taps, n, in, count, out);
}

template <typename Sample>
void symmetricBaseline(const Sample* taps, int n, const Sample* in, int count, Sample* out) noexcept
{
    filter<true, Sample, 16>(taps, n, in, count, out);
}

template <typename Sample>
__attribute__((target("avx2"))) void directAvx2(const Sample* taps, int n, const Sample* in, int count,
                                                 Sample* out) noexcept
{
    filter<false, Sample, 32>(taps, n, in, count, out);
}

template <typename Sample>
__attribute__((target("avx2"))) void symmetricAvx2(const Sample* taps, int n, const Sample* in, int count,
                                                    Sample* out) noexcept
{
    filter<true, Sample, 32>(taps, n, in, count, out);
}

template <typename Sample>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void directAvx512(const Sample* taps, int n, const Sample* in,
                                                                             int count, Sample* out) noexcept
{
    filter<false, Sample, 64>(taps, n, in, count, out);
}

template <typename Sample>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void symmetricAvx512(const Sample* taps, int n,
                                                                                const Sample* in, int count,
                                                                                Sample* out) noexcept
{
    filter<true, Sample, 64>(taps, n, in, count, out);
}

} // namespace

template <typename Sample>
const FirKernels<Sample>& FirKernels<Sample>::at(simd::Level level) noexcept
{
    static constexpr FirKernels baseline { directBaseline<Sample>, symmetricBaseline<Sample> };
    static constexpr FirKernels avx2 { directAvx2<Sample>, symmetricAvx2<Sample> };
    static constexpr FirKernels avx512 { directAvx512<Sample>, symmetricAvx512<Sample> };
    switch (level)
    {
        case simd::Level::avx512: return avx512;
        case simd::Level::avx2: return avx2;
        case simd::Level::baseline: break;
    }
    return baseline;
}

template struct FirKernels<float>;
template struct FirKernels<double>;

} // namespace tx
