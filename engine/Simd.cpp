#include "Simd.h"

#include <cstdlib>
#include <cstring>

namespace tx::simd
{

namespace
{

Level detect() noexcept
{
    const char* forced = std::getenv("TOLVEX_SIMD");
    if (forced != nullptr && std::strcmp(forced, "baseline") == 0)
        return Level::baseline;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Level::avx2 : Level::baseline;
}

} // namespace

Level available() noexcept
{
    static const Level level = detect();
    return level;
}

} // namespace tx::simd
