#include "Simd.h"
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

namespace
{

double quiet(int j)
{
    return 0.6 * std::sin(0.03 * j) + 0.2 * std::sin(0.9 * j);
}
double loud(int j)
{
    return 1.7 * std::sin(0.021 * j);
}
// Held values, steps below 1e-7 and larger ones.
double steps(int j)
{
    return j % 50 < 20 ? 0.4 : j % 50 < 30 ? 0.4 + 1e-9 * (j % 7) : 0.1 * (j % 9) - 0.4;
}

} // namespace

// Both channels of an interleaved run, in every form the processor runs,
// must give the bits each channel's process() gives alone, whichever way a
// sample goes: the first sample,
// stretches within the knee (steps of every size, a moving ceiling), values
// on the knee and just above it, and one channel leaving the knee while the
// other stays within it.
TEST(SoftClipperStereo, GivesEachChannelTheBitsOfSampleBySample)
{
    constexpr int kLength = 400;
    struct Case
    {
        const char* name;
        double (*left)(int);
        double (*right)(int);
        double (*ceiling)(int);
    };
    const Case cases[] {
        { "within the knee, a held ceiling", quiet, [](int j) { return 0.5 * std::cos(0.05 * j); },
          [](int) { return 1.0; } },
        { "within the knee, tiny steps, a moving ceiling", steps, quiet,
          [](int j) { return j < 150 ? 1.0 : j < 250 ? 1.0 - 0.002 * (j - 150) : 0.8; } },
        { "in and out of the knee", loud, [](int j) { return -0.9 * loud(j + 17); }, [](int) { return 1.0; } },
        // With a ceiling of 1 the values are the quotients themselves.
        { "on the knee and just above it", [](int j) { return j % 6 < 2 ? 0.85 : j % 6 < 4 ? 0.84 : -0.85; },
          [](int j) { return j % 10 == 9 ? std::nextafter(0.85, 1.0) : -0.5; }, [](int) { return 1.0; } },
        { "one channel out of the knee", quiet, [](int j) { return j % 90 < 30 ? 1.2 : 0.3; },
          [](int j) { return j < 200 ? 0.9 : 0.7; } },
    };
    using Form = void (*)(std::array<tx::SoftClipper, 2>&, const double*, const double*, int, double*);
    std::vector<std::pair<const char*, Form>> forms { { "baseline", tx::SoftClipper::processStereo } };
    if (tx::simd::available() >= tx::simd::Level::avx2)
        forms.emplace_back("AVX2", tx::SoftClipper::processStereoAvx2);
    for (const auto& [formName, form] : forms)
        for (const Case& c : cases)
            for (const int runLength : { 1, 5, 64, kLength })
            {
                std::array<tx::SoftClipper, 2> alone, together;
                std::vector<double> wet(2 * kLength), ceiling(kLength), expected(2 * kLength), out(2 * kLength);
                for (std::size_t j = 0; j < (std::size_t) kLength; ++j)
                {
                    wet[2 * j] = c.left((int) j);
                    wet[2 * j + 1] = c.right((int) j);
                    ceiling[j] = c.ceiling((int) j);
                    for (std::size_t k = 0; k < 2; ++k)
                        expected[2 * j + k] = alone[k].process(wet[2 * j + k], ceiling[j]);
                }
                for (int from = 0; from < kLength; from += runLength)
                    form(together, wet.data() + 2 * from, ceiling.data() + from, std::min(runLength, kLength - from),
                         out.data() + 2 * from);
                for (std::size_t i = 0; i < 2 * (std::size_t) kLength; ++i)
                    ASSERT_EQ(out[i], expected[i]) << formName << ", " << c.name << ", runs of " << runLength
                                                   << ", channel " << i % 2 << ", sample " << i / 2;
            }
}
