/*
 * Tests that tx::SvfDirect, given its coefficients by a tx::SvfSection through setCoefficients,
 * follows that section's own lowPass or highPass output within 1e-11. It also checks that four
 * such filters set into the lanes of an SvfDirect<Quad> each give the bits of the scalar filter.
 * Both tests are fed by one generator of noise, steps and silence.
 */
#include "Svf.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>

namespace
{

struct DirectCase
{
    double hz;
    double fs;
    bool highPass;
};

void PrintTo(const DirectCase& c, std::ostream* os)
{
    *os << (c.highPass ? "high-pass " : "low-pass ") << c.hz << " Hz at " << c.fs;
}

// Noise with steps and silences, so the states swing, settle and decay.
double input(std::mt19937& rng, int i)
{
    // The distribution is built on each call, but the generator's state carries over between
    // calls, so a fixed seed gives a repeatable sequence.
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // The phase cycles every 3000 samples through full noise, a held 0.8, small noise around -0.3,
    // and silence. For example, i = 7500 gives phase 2.
    const int phase = (i / 3000) % 4;
    return phase == 0 ? noise(rng) : phase == 1 ? 0.8 : phase == 2 ? -0.3 + 0.1 * noise(rng) : 0.0;
}

class SvfDirectSection : public ::testing::TestWithParam<DirectCase> {};

// The direct form is the section's filter: sample by sample its output stays
// within rounding of the section's low-pass or high-pass.
TEST_P(SvfDirectSection, FollowsTheSectionWithinRounding)
{
    const auto [hz, fs, highPass] = GetParam();
    tx::SvfSection section;
    section.setCutoff(hz, fs);
    tx::SvfDirect<double> direct;
    // The flag picks which of the section's outputs the direct form reproduces.
    direct.setCoefficients(section, highPass);
    std::mt19937 rng(7);
    for (int i = 0; i < 24000; ++i)
    {
        const double x = input(rng, i);
        // The section is stepped here, once per sample, in step with direct.tick below.
        const double expected = highPass ? section.highPass(x) : section.lowPass(x);
        ASSERT_NEAR(direct.tick(x), expected, 1e-11) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, SvfDirectSection,
                         ::testing::Values(DirectCase { 15.0, 48000.0, true }, DirectCase { 25.0, 192000.0, true },
                                           DirectCase { 120.0, 96000.0, false }, DirectCase { 80.0, 48000.0, false },
                                           DirectCase { 5000.0, 44100.0, false },
                                           DirectCase { 5000.0, 44100.0, true }));

// Sections in the lanes of a Quad give, lane by lane, the bits each gives alone.
TEST(SvfDirectLanes, EachLaneIsItsSectionBitForBit)
{
    // All four cases share 96 kHz, so they can sit as lanes of one Quad.
    const std::array<DirectCase, 4> cases { DirectCase { 25.0, 96000.0, true }, DirectCase { 120.0, 96000.0, false },
                                            DirectCase { 80.0, 96000.0, false }, DirectCase { 15.0, 96000.0, true } };
    std::array<tx::SvfDirect<double>, 4> alone;
    tx::SvfDirect<tx::Quad> lanes;
    for (int k = 0; k < 4; ++k)
    {
        tx::SvfSection section;
        section.setCutoff(cases[(std::size_t) k].hz, cases[(std::size_t) k].fs);
        alone[(std::size_t) k].setCoefficients(section, cases[(std::size_t) k].highPass);
        lanes.setLane(k, alone[(std::size_t) k]);
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 12000; ++i)
    {
        tx::Quad x;
        // Offsetting each lane by 500 samples puts the lanes at different points of the phase
        // pattern. The random draws are still taken in turn from one generator.
        for (int k = 0; k < 4; ++k)
            x[k] = input(rng, i + 500 * k);
        const tx::Quad y = lanes.tick(x);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(y[k], alone[(std::size_t) k].tick(x[k])) << "lane " << k << " sample " << i;
    }
}

} // namespace
