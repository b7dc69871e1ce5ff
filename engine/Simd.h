#pragma once

namespace tx::simd
{

// The instruction sets the engine's kernels come in. Builds stay baseline
// x86-64 (SSE2); the wider kernels are compiled for their own instruction set
// and chosen at run time, and give the same bits as the baseline ones.
enum class Level
{
    baseline,
    avx2,
};

// The widest level this processor supports, unless the environment variable
// TOLVEX_SIMD is "baseline", which keeps every kernel at SSE2 (for testing the
// baseline path on a machine that has more). Decided once per process.
Level available() noexcept;

} // namespace tx::simd
