// The processor's whole-block scans against the plain sample loops they
// replace: the input's range check and peak, the finiteness check of the
// engine's output and the output peak.
#include "BlockScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Samples of magnitude up to this limit are kept; exactly ±kLimit sits on the boundary and its
// next double above must be cleared.
constexpr double kLimit = 1000.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Blocks of every length from 0 to 9 (whole pairs and a lone last sample)
// built around one special value at each position.
std::vector<std::vector<double>> blocksAround (double special)
{
    std::vector<std::vector<double>> blocks;
    for (int n = 0; n <= 9; ++n)
        for (int at = 0; at < std::max (n, 1); ++at)
        {
            std::vector<double> x ((size_t) n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = (i % 3 == 0 ? -0.25 : 0.5) * (i + 1);
            if (n > 0)
                x[(size_t) at] = special;
            blocks.push_back (x);
        }
    return blocks;
}

// Comparing bits tells -0.0 from 0.0 and lets identical NaNs match, which == cannot do.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// 1e-310 is subnormal; the set mixes in-range, boundary, out-of-range and non-finite values.
const double kSpecials[] = { 0.0, -0.0, kLimit, -kLimit, std::nextafter (kLimit, kInf), -2e3, 7.5, -9.0,
                             kInf, -kInf, kNaN, 1e-310, -1e300 };
} // namespace

TEST (BlockScan, SanitiseGivesThePlainLoopsSamplesAndPeak)
{
    for (const double special : kSpecials)
        for (auto x : blocksAround (special))
        {
            SCOPED_TRACE (testing::Message() << "special " << special << ", length " << x.size());
            auto expected = x;
            double expectedPeak = 0.0;
            for (auto& v : expected)
            {
                // Written as a negated <= so NaN also fails the range check and is zeroed.
                if (! (std::abs (v) <= kLimit))
                    v = 0.0;
                // Starting at +0.0 makes an empty or fully cleared block report a peak of exactly
                // +0.0.
                expectedPeak = std::max (expectedPeak, std::abs (v));
            }
            const double peak = blockscan::sanitise (x.data(), (int) x.size(), kLimit);
            EXPECT_TRUE (sameBits (peak, expectedPeak)) << peak << " vs " << expectedPeak;
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (sameBits (x[i], expected[i])) << "sample " << i;
        }
}

TEST (BlockScan, FinitenessAndPeakAsThePlainLoops)
{
    for (const double special : kSpecials)
        for (const auto& x : blocksAround (special))
        {
            SCOPED_TRACE (testing::Message() << "special " << special << ", length " << x.size());
            bool finite = true;
            double peak = 0.0;
            for (const double v : x)
            {
                finite = finite && std::isfinite (v);
                peak = std::max (peak, std::abs (v));
            }
            EXPECT_EQ (blockscan::allFinite (x.data(), (int) x.size()), finite);
            // The peak is compared only when every sample is finite.
            if (finite)
            {
                EXPECT_EQ (blockscan::largestMagnitude (x.data(), (int) x.size()), peak);
            }
        }
}
