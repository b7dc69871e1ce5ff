#pragma once

#include "Pair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Whole-block scans of the processor's 64-bit samples, two samples per
// instruction: each gives exactly what the plain sample loop gives.
namespace blockscan
{

[[gnu::always_inline]] inline tx::Pair load (const double* p) noexcept
{
    tx::Pair v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline tx::Pair magnitude (tx::Pair v) noexcept
{
    return (tx::Pair) ((tx::PairMask) v & 0x7fffffffffffffff);
}

// Sets every sample whose magnitude is not at most limit (NaN included) to
// 0; returns the largest magnitude left.
inline double sanitise (double* x, int n, double limit) noexcept
{
    const tx::Pair bound { limit, limit };
    tx::Pair most {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const tx::Pair v = load (x + i);
        const tx::PairMask inside = magnitude (v) <= bound;
        const tx::Pair kept = (tx::Pair) ((tx::PairMask) v & inside);
        std::memcpy (x + i, &kept, sizeof kept);
        const tx::Pair a = magnitude (kept);
        most = a > most ? a : most;
    }
    double result = std::max (most[0], most[1]);
    for (; i < n; ++i)
    {
        if (! (std::abs (x[i]) <= limit))
            x[i] = 0.0;
        result = std::max (result, std::abs (x[i]));
    }
    return result;
}

// Whether no sample is infinite or NaN: x - x is +0 for every finite x and
// NaN otherwise.
inline bool allFinite (const double* x, int n) noexcept
{
    tx::PairMask bits {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const tx::Pair v = load (x + i);
        bits |= (tx::PairMask) (v - v);
    }
    bool finite = (bits[0] | bits[1]) == 0;
    for (; i < n; ++i)
        finite = finite && std::isfinite (x[i]);
    return finite;
}

// The largest magnitude of n finite samples.
inline double largestMagnitude (const double* x, int n) noexcept
{
    tx::Pair most {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const tx::Pair a = magnitude (load (x + i));
        most = a > most ? a : most;
    }
    double result = std::max (most[0], most[1]);
    for (; i < n; ++i)
        result = std::max (result, std::abs (x[i]));
    return result;
}

} // namespace blockscan
