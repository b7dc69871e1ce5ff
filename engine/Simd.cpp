#include "Simd.h"

#include <cstdlib>
#include <cstring>

namespace tx::simd
{

namespace
{

Level widest() noexcept
{
    // The checks include the system's saving of the wider registers.
    __builtin_cpu_init();
    // The AVX2 kernels use fused multiply-adds where they give the same bits,
    // and the AVX-512 level runs the AVX2 form of a kernel without a wider one
    // (a virtual machine may show AVX-512 and hide FMA).
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return Level::baseline;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512bw"))
        return Level::avx512;
    return Level::avx2;
}

Level detect() noexcept
{
    const Level level = widest();
    const char* forced = std::getenv("TOLVEX_SIMD");
    if (forced != nullptr && std::strcmp(forced, "baseline") == 0)
        return Level::baseline;
    if (forced != nullptr && std::strcmp(forced, "avx2") == 0 && level > Level::avx2)
        return Level::avx2;
    return level;
}

} // namespace

Level available() noexcept
{
    static const Level level = detect();
    return level;
}

} // namespace tx::simd
