#include "FirKernels.h"

#include <algorithm>
#include <cstddef>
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

// Stores the sums of consecutive outputs a vector at a time: a copy of the
// whole array would keep it in memory, cleared at every pass, though the
// sums themselves stay in registers.
template <typename Sample, typename V, int Groups>
[[gnu::always_inline]] inline void storeSums(const V (&acc)[Groups], Sample* out) noexcept
{
    constexpr int kWidth = (int) (sizeof(V) / sizeof(Sample));
    for (int g = 0; g < Groups; ++g)
        std::memcpy(out + g * kWidth, &acc[g], sizeof acc[g]);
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
    storeSums<Sample>(acc, out);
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

// Row j of rows takes inputs j .. count - 1 of in, from its start, the
// rows' vectors at one place at a time. Each vector passes through a
// register the compiler cannot see into, which keeps it from making a row a
// call to the library's copy, whose set-up costs as much as the copy here.
template <typename V, typename Sample, std::size_t Width, std::size_t Length>
[[gnu::always_inline]] __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline void
copyRows(const Sample* in, int count, Sample (&rows)[Width][Length]) noexcept
{
    constexpr int kWidth = (int) Width;
    int i = 0;
    for (; i + 2 * kWidth - 1 <= count; i += kWidth)
        for (int j = 0; j < kWidth; ++j)
        {
            V x;
            std::memcpy(&x, in + i + j, sizeof x);
            asm("" : "+v"(x));
            std::memcpy(rows[j] + i, &x, sizeof x);
        }
    for (; i < count; ++i)
        for (int j = 0; j < kWidth && i + j < count; ++j)
            rows[j][i] = in[i + j];
}

// The symmetric filter() at the AVX-512 level over copies of the inputs:
// the outputs a chunk at a time, each chunk's inputs first copied into one
// aligned row per vector lane, row j starting j samples later, so that the
// inputs of every tap, which start anywhere, are one aligned load from one
// row where filter() makes an unaligned load that mostly straddles two
// cache lines. The same sums in the same order. The outputs left over from
// whole passes, and every output when the taps are too few to be worth the
// copies or too many for the rows, go through filter() itself.
template <typename Sample>
[[gnu::always_inline]] __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline void
symmetricFromRows(const Sample* taps, int n, const Sample* in, int count, Sample* out) noexcept
{
    using V = Vector<Sample, 64>;
    constexpr int kWidth = (int) (sizeof(V) / sizeof(Sample));
    constexpr int kPass = 8 * kWidth; // outputs summed together over the taps
    constexpr int kRowLength = 512; // 32 KB of rows on the stack
    alignas(64) Sample rows[kWidth][kRowLength];
    const int last = 2 * n - 1; // an output's inputs: its first and the last after it
    // With few taps the copies cost more than the unaligned loads they spare.
    const bool worthRows = n > 2 * kWidth;
    const int chunk = worthRows ? (kRowLength - last) / kPass * kPass : 0;
    int t = 0;
    while (chunk > 0 && t + kPass <= count)
    {
        const int outputs = std::min(chunk, (count - t) / kPass * kPass);
        copyRows<V>(in + t, outputs + last, rows);
        for (int p = 0; p < outputs; p += kPass)
        {
            V acc[8] {};
            for (int k = 0; k < n; ++k)
            {
                const Sample c = taps[k];
                const int j = k % kWidth;
                const int partner = (last - k) % kWidth;
                const Sample* a = rows[j] + p + k - j;
                const Sample* b = rows[partner] + p + last - k - partner;
                for (int g = 0; g < 8; ++g)
                {
                    V x, y;
                    std::memcpy(&x, a + g * kWidth, sizeof x);
                    std::memcpy(&y, b + g * kWidth, sizeof y);
                    acc[g] = acc[g] + c * (x + y);
                }
            }
            storeSums<Sample>(acc, out + t + p);
        }
        t += outputs;
    }
    filter<true, Sample, 64>(taps, n, in + t, count - t, out + t);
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
    symmetricFromRows<Sample>(taps, n, in, count, out);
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
