#pragma once

#include <array>
#include <cstdint>

namespace tx
{

// Two doubles handled by one instruction, one per channel. Every arithmetic
// operation acts on each lane exactly as it would on a lone double, so a
// lane gives the bits the scalar code gives.
typedef double Pair __attribute__((vector_size(16)));

// Four doubles: two Pairs side by side, for filters that run two pairs of
// channels with the same coefficients. One AVX instruction where the
// processor has them (see Simd.h), two SSE2 ones otherwise; lane by lane the
// same bits either way.
typedef double Quad __attribute__((vector_size(32)));

// Eight doubles, two Quads side by side: one AVX-512 instruction where the
// processor has them, for kernels whose lanes are independent.
typedef double Oct __attribute__((vector_size(64)));

// The Quad of a in lanes 0-1 and b in lanes 2-3, and its two halves.
[[gnu::always_inline]] inline Quad join(Pair a, Pair b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline Pair lowerHalf(Quad q) noexcept
{
    return __builtin_shufflevector(q, q, 0, 1);
}
[[gnu::always_inline]] inline Pair upperHalf(Quad q) noexcept
{
    return __builtin_shufflevector(q, q, 2, 3);
}

// The Oct of a in lanes 0-3 and b in lanes 4-7, and its two halves.
[[gnu::always_inline]] inline Oct join(Quad a, Quad b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline Quad lowerHalf(Oct o) noexcept
{
    return __builtin_shufflevector(o, o, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline Quad upperHalf(Oct o) noexcept
{
    return __builtin_shufflevector(o, o, 4, 5, 6, 7);
}

// A lane-wise condition: all bits set in a lane where it holds, none where it
// does not (the type a comparison of two Pairs gives).
typedef std::int64_t PairMask __attribute__((vector_size(16)));

// Which lanes (channels) a computation is wanted for.
using Lanes = std::array<bool, 2>;
// One flag per lane of a Pair, a Quad or an Oct.
template <typename V>
using LaneFlags = std::array<bool, sizeof(V) / sizeof(double)>;

// x in both lanes.
constexpr Pair both(double x) noexcept
{
    return Pair { x, x };
}

// The lane-wise condition type of a Pair or a Quad.
template <typename V>
using LaneMask = decltype(V {} < V {});

// x in every lane of a Pair or a Quad.
template <typename V>
[[gnu::always_inline]] inline V splat(double x) noexcept
{
    V v {};
    for (int i = 0; i < (int) (sizeof(V) / sizeof(double)); ++i)
        v[i] = x;
    return v;
}

// Per lane: a where the mask is set, b where it is clear.
template <typename V>
[[gnu::always_inline]] inline V select(LaneMask<V> mask, V a, V b) noexcept
{
    using Mask = LaneMask<V>;
    return (V) (((Mask) a & mask) | ((Mask) b & ~mask));
}

// Per lane: |x|.
template <typename V>
[[gnu::always_inline]] inline V magnitude(V x) noexcept
{
    constexpr std::int64_t kMagnitudeBits = INT64_MAX; // every bit but the sign
    return (V) ((LaneMask<V>) x & kMagnitudeBits);
}

} // namespace tx
