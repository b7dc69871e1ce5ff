#pragma once

#include <array>
#include <cstdint>

namespace tx
{

// Two doubles handled by one instruction, one per channel. Every arithmetic
// operation acts on each lane exactly as it would on a lone double, so a
// lane gives the bits the scalar code gives.
typedef double Pair __attribute__((vector_size(16)));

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
