/*
 * Checks tx::Fft three ways. Forward output is compared against a direct DFT sum, read through
 * binOfSlot because results sit in bit-reversed slots. Forward then inverse must return the input
 * scaled by the size. The baseline level must match the widest available level bit for bit. The
 * fixture prepares the transform and fills inputs from a fixed seed.
 */
#include "Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;

class FftSizes : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        fft.prepare(GetParam());
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < GetParam(); ++i)
        {
            re.push_back(u(rng));
            im.push_back(u(rng));
        }
    }

    tx::Fft fft;
    std::vector<double> re, im;
};

TEST_P(FftSizes, ForwardIsTheDftInBitReversedSlots)
{
    const int n = GetParam();
    // forward works in place, so it gets copies and re and im stay untouched as the reference.
    auto sr = re, si = im;
    fft.forward(sr.data(), si.data());
    for (int slot = 0; slot < n; ++slot)
    {
        // The value stored at this slot belongs to bin k, so the direct sum is evaluated at k
        // rather than at slot.
        const int k = fft.binOfSlot(slot);
        std::complex<double> sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum += std::complex<double>(re[(std::size_t) t], im[(std::size_t) t]) * std::polar(1.0, -2.0 * kPi * k * t / n);
        // Rounding error grows with the length of the sum, so the tolerance scales with n, e.g.
        // 1.024e-7 at n = 1024.
        EXPECT_NEAR(sr[(std::size_t) slot], sum.real(), 1e-10 * n) << "bin " << k;
        EXPECT_NEAR(si[(std::size_t) slot], sum.imag(), 1e-10 * n) << "bin " << k;
    }
}

TEST_P(FftSizes, InverseUndoesForwardTimesSize)
{
    const int n = GetParam();
    auto sr = re, si = im;
    fft.forward(sr.data(), si.data());
    fft.inverse(sr.data(), si.data());
    for (int t = 0; t < n; ++t)
    {
        // The round trip is unnormalised: after dividing by n, e.g. 64, each sample must match the
        // input within 1e-14.
        EXPECT_NEAR(sr[(std::size_t) t] / n, re[(std::size_t) t], 1e-14) << "sample " << t;
        EXPECT_NEAR(si[(std::size_t) t] / n, im[(std::size_t) t], 1e-14) << "sample " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes, ::testing::Values(4, 8, 16, 64, 1024));

TEST(Fft, EveryInstructionSetGivesTheSameBits)
{
    for (const int n : { 64, 16384 })
    {
        tx::Fft baseline, wide;
        baseline.prepare(n, tx::simd::Level::baseline);
        wide.prepare(n, tx::simd::available());
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> ar((std::size_t) n), ai((std::size_t) n);
        for (std::size_t i = 0; i < ar.size(); ++i)
        {
            ar[i] = u(rng);
            ai[i] = u(rng);
        }
        auto br = ar, bi = ai;
        baseline.forward(ar.data(), ai.data());
        wide.forward(br.data(), bi.data());
        // EXPECT_EQ on whole vectors compares every double exactly, so any change in the order of
        // arithmetic on the wide path fails here.
        EXPECT_EQ(ar, br) << n;
        EXPECT_EQ(ai, bi) << n;
        baseline.inverse(ar.data(), ai.data());
        wide.inverse(br.data(), bi.data());
        EXPECT_EQ(ar, br) << n;
        EXPECT_EQ(ai, bi) << n;
    }
}

} // namespace
