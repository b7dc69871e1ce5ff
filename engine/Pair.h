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

// A lane-wise condition: all bits set in a lane where it holds, none where it
// does not (the type a comparison of two Pairs gives).
typedef std::int64_t PairMask __attribute__((vector_size(16)));

// Which lanes (channels) a computation is wanted for.
using Lanes = std::array<bool, 2>;

// x in both lanes.
constexpr Pair both(double x) noexcept
{
    return Pair { x, x };
}

// Per lane: a where the mask is set, b where it is clear.
inline Pair select(PairMask mask, Pair a, Pair b) noexcept
{
    return (Pair) (((PairMask) a & mask) | ((PairMask) b & ~mask));
}

// Per lane: |x|.
inline Pair magnitude(Pair x) noexcept
{
    constexpr std::int64_t kMagnitudeBits = INT64_MAX; // every bit but the sign
    return (Pair) ((PairMask) x & kMagnitudeBits);
}

} // namespace tx
