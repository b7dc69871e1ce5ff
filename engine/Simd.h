#pragma once

namespace tx::simd
{

// The instruction sets the engine's kernels come in, narrowest first. Builds
// stay baseline x86-64 (SSE2); the wider kernels are compiled for their own
// instruction set and chosen at run time, and give the same bits as the
// baseline ones. A kernel without an AVX-512 form takes its AVX2 one there.
enum class Level
{
    baseline,
    avx2,   // AVX2 and FMA
    avx512, // AVX-512 F, VL, DQ and BW, with AVX2 and FMA
};

// The widest level this processor supports, unless the environment variable
// TOLVEX_SIMD names a narrower one ("baseline" or "avx2"), for testing the
// narrower paths on a machine that has more. Decided once per process.
Level available() noexcept;

} // namespace tx::simd
