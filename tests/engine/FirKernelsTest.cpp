#include "FirKernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Every level up to the widest this run may use, narrowest first.
std::vector<tx::simd::Level> levelsUpToAvailable()
{
    std::vector<tx::simd::Level> levels { tx::simd::Level::baseline };
    for (const auto level : { tx::simd::Level::avx2, tx::simd::Level::avx512 })
        if (level <= tx::simd::available())
            levels.push_back (level);
    return levels;
}

template <typename Sample>
std::vector<Sample> noise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<Sample> v (n);
    for (auto& x : v)
        x = (Sample) uniform (rng);
    return v;
}

// count outputs of a filter of taps taps: each level must give the plain
// sum's bits, tap by tap in order, and write nothing past the run.
template <typename Sample>
void expectPlainSums (int taps, int count)
{
    const auto coefficients = noise<Sample> ((std::size_t) taps, 1);
    const auto in = noise<Sample> ((std::size_t) (count + 2 * taps), (unsigned) (count + 2));
    std::vector<Sample> direct ((std::size_t) count), symmetric ((std::size_t) count);
    for (int t = 0; t < count; ++t)
    {
        Sample d = 0, s = 0;
        for (int k = 0; k < taps; ++k)
        {
            d = d + coefficients[(std::size_t) k] * in[(std::size_t) (t + k)];
            s = s + coefficients[(std::size_t) k]
                        * (in[(std::size_t) (t + k)] + in[(std::size_t) (t + 2 * taps - 1 - k)]);
        }
        direct[(std::size_t) t] = d;
        symmetric[(std::size_t) t] = s;
    }
    for (const auto level : levelsUpToAvailable())
    {
        SCOPED_TRACE ("level " + std::to_string ((int) level) + ", " + std::to_string (taps) + " taps, "
                      + std::to_string (count) + " outputs");
        const auto& kernels = tx::FirKernels<Sample>::at (level);
        std::vector<Sample> out ((std::size_t) count + 1, Sample (7));
        kernels.direct (coefficients.data(), taps, in.data(), count, out.data());
        EXPECT_EQ (std::memcmp (out.data(), direct.data(), sizeof (Sample) * (std::size_t) count), 0);
        kernels.symmetric (coefficients.data(), taps, in.data(), count, out.data());
        EXPECT_EQ (std::memcmp (out.data(), symmetric.data(), sizeof (Sample) * (std::size_t) count), 0);
        EXPECT_EQ (out[(std::size_t) count], Sample (7)) << "wrote past the run";
    }
}

// Runs of every length up to a few of the widest vector groups, with tap
// counts of the detector's and the oversampler's kind and odd ones: each level
// must give the plain sum's bits, tap by tap in order, in the bulk of the run
// and in its tail.
template <typename Sample>
void expectEveryLevelGivesThePlainSum()
{
    for (const int taps : { 1, 3, 12, 16, 23 })
        for (int count = 0; count <= 140; count += (count < 70 ? 1 : 7))
            expectPlainSums<Sample> (taps, count);
    // Long filters, the detector's long stage among them, over runs of
    // several chunks of the widest level's copied rows, and more taps than
    // those rows hold.
    for (const int taps : { 64, 128, 300 })
        for (const int count : { 127, 128, 129, 256, 600, 1043 })
            expectPlainSums<Sample> (taps, count);
}

TEST (FirKernels, EveryLevelGivesThePlainSumInFloat) { expectEveryLevelGivesThePlainSum<float>(); }
TEST (FirKernels, EveryLevelGivesThePlainSumInDouble) { expectEveryLevelGivesThePlainSum<double>(); }

// The tests run again with TOLVEX_SIMD naming a narrower level, which must
// then hold every kernel at or below it, or those runs would prove nothing.
TEST (SimdLevel, TheEnvironmentCapsTheLevel)
{
    const char* forced = std::getenv ("TOLVEX_SIMD");
    const std::string name = forced != nullptr ? forced : "";
    if (name == "baseline")
        EXPECT_EQ (tx::simd::available(), tx::simd::Level::baseline);
    else if (name == "avx2")
        EXPECT_LE (tx::simd::available(), tx::simd::Level::avx2);
    else
        GTEST_SKIP() << "TOLVEX_SIMD names no narrower level in this run";
}

} // namespace
