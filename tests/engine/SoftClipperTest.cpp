#include "SoftClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The clipper over a run must give each sample the bits of process() one
// sample at a time: through its first sample, tiny steps, samples above the
// knee, and a ceiling that holds, moves every sample, and holds again.
TEST(SoftClipperRun, GivesTheBitsOfSampleBySample)
{
    constexpr int kLength = 300;
    std::vector<double> wet(kLength), ceiling(kLength);
    for (int j = 0; j < kLength; ++j)
    {
        wet[(std::size_t) j] = j % 40 < 3 ? 0.3 : 1.6 * std::sin(0.05 * j) + 0.2 * std::sin(1.3 * j);
        ceiling[(std::size_t) j] = j < 100 ? 0.9 : j < 180 ? 0.9 - 0.004 * (j - 100) : 0.58;
    }
    for (const int runLength : { 1, 7, 64, kLength })
    {
        tx::SoftClipper alone, together;
        std::vector<double> expected(kLength), out(kLength), scaled(kLength);
        for (int j = 0; j < kLength; ++j)
            expected[(std::size_t) j] = alone.process(wet[(std::size_t) j], ceiling[(std::size_t) j]);
        for (int from = 0; from < kLength; from += runLength)
        {
            const int n = std::min(runLength, kLength - from);
            together.process(wet.data() + from, ceiling.data() + from, n, scaled.data() + from, out.data() + from);
        }
        for (int j = 0; j < kLength; ++j)
            ASSERT_EQ(out[(std::size_t) j], expected[(std::size_t) j]) << "runs of " << runLength << ", sample " << j;
    }
}
