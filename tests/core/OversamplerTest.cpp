/*
 * Checks that the block-wise oversampler from makeOversampler produces exactly the same upsampled
 * samples, downsampled samples, latency and factor as the framework's juce::dsp::Oversampling
 * built with the same equiripple half-band stages. A helper builds the reference. The
 * parameterised test feeds both the same audio over 20 blocks of changing length. It compares
 * every upsampled sample, bends both copies with the same tanh curve at the top rate, and then
 * compares every downsampled sample. Cases cover one or two stages, mono or stereo, and the
 * baseline or widest SIMD level.
 */
#include "Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace
{

// The framework's own oversampler with the same stages: the reference the
// block-wise filters must match bit for bit, latency included.
std::unique_ptr<juce::dsp::Oversampling<double>> frameworkOversampler (int stages, int blockLength)
{
    // The reference is built for two channels, which covers both the mono and the stereo cases.
    // Stage n gets a wider transition and 10 dB less stopband attenuation than stage 0, so n = 1
    // gives 0.10/-80 dB up and 0.12/-65 dB down.
    auto os = std::make_unique<juce::dsp::Oversampling<double>> (2);
    for (int n = 0; n < stages; ++n)
        os->addOversamplingStage (juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple,
                                  n == 0 ? 0.05f : 0.10f, -90.0f + 10.0f * (float) n,
                                  n == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * (float) n);
    // Integer latency keeps the framework's delay a whole number of samples, so it can be compared
    // directly with latency(), which returns an int.
    os->setUsingIntegerLatency (true);
    // This fixes the largest block the reference accepts.
    os->initProcessing ((size_t) blockLength);
    return os;
}

// One test configuration. levelName is used only in the generated test name.
struct OversamplerCase
{
    int stages;
    int channels;
    tx::simd::Level level;
    const char* levelName;
};

class OversamplerMatchesTheFramework : public ::testing::TestWithParam<OversamplerCase>
{
};

// Blocks of changing length, a curve applied at the top rate so the way down
// sees new content: every up and down sample equal, in every block.
TEST_P (OversamplerMatchesTheFramework, BitForBit)
{
    const auto c = GetParam();
    // This must be at least the longest entry of blockLengths (300), or a block would exceed the
    // prepared length of both oversamplers.
    constexpr int kMaxBlock = 300;
    auto reference = frameworkOversampler (c.stages, kMaxBlock);
    auto filters = makeOversampler (c.stages, kMaxBlock, c.level);
    EXPECT_EQ (filters->latency(), reference->getLatencyInSamples());
    // One stage doubles the rate, so two stages give 1 << 2 = 4.
    EXPECT_EQ (filters->factor(), 1 << c.stages);

    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const int blockLengths[] = { 300, 1, 17, 256, 299, 2, 64 };
    for (int round = 0; round < 20; ++round)
    {
        // Rounds cycle through the seven lengths, so round 7 is 300 again. Short blocks of 1 and 2
        // samples make the filter history carry across many block boundaries.
        const int n = blockLengths[round % 7];
        juce::AudioBuffer<double> a (c.channels, n), b (c.channels, n);
        // The sine's phase is continuous across rounds through round * 300, differs per channel
        // through ch, and gets noise from the seeded generator.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                a.setSample (ch, i, 0.8 * std::sin (0.05 * (round * 300 + i) + ch) + 0.2 * noise (rng));
        // b gets the same input as a, because the reference processes a in place through io.
        b.makeCopyOf (a);

        juce::dsp::AudioBlock<double> io (a);
        auto upReference = reference->processSamplesUp (io);
        // The returned buffers belong to the oversampler and hold n * factor samples per channel.
        double* const* up = filters->processUp (b.getArrayOfReadPointers(), c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n * filters->factor(); ++i)
            {
                ASSERT_EQ (up[ch][i], upReference.getSample (ch, i)) << "up, round " << round << ", sample " << i;
                // The curve is written back into the oversampler's own buffers so that processDown
                // filters new content. The same value goes into the reference, so both downsample
                // identical data.
                up[ch][i] = std::tanh (2.0 * up[ch][i]);
                upReference.setSample (ch, i, up[ch][i]);
            }

        reference->processSamplesDown (io);
        filters->processDown (b.getArrayOfWritePointers(), c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << "down, round " << round << ", sample " << i;
    }
}

// The name callback turns a case into names such as "x4_2ch_widest".
INSTANTIATE_TEST_SUITE_P (StagesChannelsAndInstructionSets, OversamplerMatchesTheFramework,
                          ::testing::Values (OversamplerCase { 1, 2, tx::simd::Level::baseline, "baseline" },
                                             OversamplerCase { 2, 2, tx::simd::Level::baseline, "baseline" },
                                             OversamplerCase { 2, 1, tx::simd::Level::baseline, "baseline" },
                                             OversamplerCase { 1, 2, tx::simd::available(), "widest" },
                                             OversamplerCase { 2, 2, tx::simd::available(), "widest" }),
                          [] (const auto& test) {
                              return "x" + std::to_string (1 << test.param.stages) + "_" + std::to_string (test.param.channels)
                                   + "ch_" + test.param.levelName;
                          });

} // namespace
