#include "FirKernels.h"

#include <cstring>

// Every helper below is inlined into the entry points, each compiled for its
// own instruction set, so no vector ever crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tx
{

namespace
{

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

// The input that meets tap k for the first of the outputs a vector holds:
// one sample, or the two that share the tap in a symmetric filter.
template <bool Symmetric, typename V>
[[gnu::always_inline]] inline V tapInput(const float* in, int k, int last) noexcept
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
template <bool Symmetric, typename V, int Groups>
[[gnu::always_inline]] inline void outputs(const float* taps, int n, const float* in, float* out) noexcept
{
    constexpr int kWidth = (int) (sizeof(V) / sizeof(float));
    const int last = 2 * n - 1;
    V acc[Groups] {};
    for (int k = 0; k < n; ++k)
    {
        const float c = taps[k];
        for (int g = 0; g < Groups; ++g)
            acc[g] = acc[g] + c * tapInput<Symmetric, V>(in + g * kWidth, k, last);
    }
    std::memcpy(out, acc, sizeof acc);
}

template <bool Symmetric, typename V>
[[gnu::always_inline]] inline void filter(const float* taps, int n, const float* in, int count, float* out) noexcept
{
    constexpr int kWidth = (int) (sizeof(V) / sizeof(float));
    constexpr int kGroups = 4;
    int t = 0;
    for (; t + kGroups * kWidth <= count; t += kGroups * kWidth)
        outputs<Symmetric, V, kGroups>(taps, n, in + t, out + t);
    for (; t + kWidth <= count; t += kWidth)
        outputs<Symmetric, V, 1>(taps, n, in + t, out + t);
    for (; t < count; ++t)
        outputs<Symmetric, float, 1>(taps, n, in + t, out + t);
}

void directBaseline(const float* taps, int n, const float* in, int count, float* out) noexcept
{
    filter<false, Float4>(taps, n, in, count, out);
}

void symmetricBaseline(const float* taps, int n, const float* in, int count, float* out) noexcept
{
    filter<true, Float4>(taps, n, in, count, out);
}

__attribute__((target("avx2"))) void directAvx2(const float* taps, int n, const float* in, int count,
                                                 float* out) noexcept
{
    filter<false, Float8>(taps, n, in, count, out);
}

__attribute__((target("avx2"))) void symmetricAvx2(const float* taps, int n, const float* in, int count,
                                                    float* out) noexcept
{
    filter<true, Float8>(taps, n, in, count, out);
}

constexpr FirKernels kBaseline { directBaseline, symmetricBaseline };
constexpr FirKernels kAvx2 { directAvx2, symmetricAvx2 };

} // namespace

const FirKernels& FirKernels::at(simd::Level level) noexcept
{
    return level == simd::Level::avx2 ? kAvx2 : kBaseline;
}

} // namespace tx
