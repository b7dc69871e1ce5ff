// The loudness and peak figures of the summary, against signals whose true
// values follow from the definitions.
#include "RenderTestSupport.h"

namespace
{
using namespace rendertest;

const double kInf = std::numeric_limits<double>::infinity();

// ITU-R BS.1770 gives a 1 kHz sine of peak A in one channel a loudness of
// 20 log10 (A) - 3.01 LUFS: the K-weighting's gain at 1 kHz (+0.69 dB) is
// what the -0.691 offset cancels, and its mean square is A^2 / 2. A second
// channel carrying the same sine adds its power: +3.01 dB. So -20 dBFS peak
// reads -20.0 LUFS in stereo and -23.0 LUFS in mono, and the stereo levels
// of EBU Tech 3341 (given as peak dBFS) read as LUFS unchanged. The gated
// cases hold their loud part's loudness: the quiet parts fall below the
// relative gate (10 LU under the ungated mean) or the absolute one (-70).
struct LoudnessCase
{
    const char* name;
    int channels;
    double rate;
    std::vector<Segment> segments;
    double lufs;
};

void PrintTo (const LoudnessCase& row, std::ostream* os) { *os << row.name; }

const LoudnessCase kLoudnessCases[] = {
    { "sine_minus20_stereo", 2, 48000.0, { { 5.0, -20.0 } }, -20.0 },
    { "sine_minus20_mono", 1, 48000.0, { { 5.0, -20.0 } }, -23.0 },
    { "sine_minus20_stereo_44k1", 2, 44100.0, { { 5.0, -20.0 } }, -20.0 },
    { "tech3341_case1", 2, 48000.0, { { 20.0, -23.0 } }, -23.0 },
    { "tech3341_case2", 2, 48000.0, { { 20.0, -33.0 } }, -33.0 },
    { "tech3341_case3_relative_gate", 2, 48000.0, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0 },
    { "tech3341_case4_both_gates", 2, 48000.0,
      { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }, -23.0 },
    { "tech3341_case5_ungated_mix", 2, 48000.0, { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0 },
    { "silence", 2, 48000.0, { { 2.0, -kInf } }, -kInf },
    { "shorter_than_one_block", 2, 48000.0, { { 0.3, -20.0 } }, -kInf },
};

class Loudness : public ::testing::TestWithParam<LoudnessCase>
{
};

TEST_P (Loudness, ReadsTheStandardsValue)
{
    const auto& c = GetParam();
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), tone (c.channels, c.rate, 1000.0, c.segments), c.rate, 32);

    const auto run = render ({ "--set", "bypass=1", "--quality", "x1", "--float", dir.path ("in.wav"), "-o", dir.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto [in, out] = figures (run.out, "loudness");
    if (std::isinf (c.lufs))
    {
        EXPECT_EQ (in, c.lufs) << run.out;
        EXPECT_EQ (out, c.lufs) << run.out;
    }
    else
    {
        EXPECT_NEAR (in, c.lufs, 0.1) << run.out;
        EXPECT_NEAR (out, c.lufs, 0.1) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, Loudness, ::testing::ValuesIn (kLoudnessCases), CaseName());

// A sine at a quarter of the rate, sampled 45 degrees off its crests: every
// sample sits 3.01 dB under the peak, which only true-peak metering sees.
TEST (Peaks, TruePeakFindsTheCrestBetweenSamples)
{
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), tone (2, 48000.0, 12000.0, { { 1.0, -20.0 } }, kPi / 4.0), 48000.0, 32);

    const auto run = render ({ "--set", "bypass=1", "--float", dir.path ("in.wav"), "-o", dir.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const double samplePeak = -20.0 + 20.0 * std::log10 (std::sin (kPi / 4.0));
    const auto [sampleIn, sampleOut] = figures (run.out, "sample peak");
    EXPECT_NEAR (sampleIn, samplePeak, 0.01) << run.out;
    EXPECT_NEAR (sampleOut, samplePeak, 0.01) << run.out;
    const auto [trueIn, trueOut] = figures (run.out, "true peak");
    EXPECT_NEAR (trueIn, -20.0, 0.1) << run.out;
    EXPECT_NEAR (trueOut, -20.0, 0.1) << run.out;
}

// The render speed is printed; its value depends on the machine.
TEST (Summary, NamesSpeedDurationAndOutput)
{
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), tone (1, 44100.0, 1000.0, { { 1.5, -6.0 } }), 44100.0, 24);
    const auto run = render ({ dir.path ("in.wav"), "-o", dir.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("  duration     1.500 s (66150 samples at 44100 Hz, mono)\n"), std::string::npos) << run.out;
    EXPECT_TRUE (std::regex_search (run.out, std::regex ("  speed +[0-9.]+ x real time\n"))) << run.out;
    EXPECT_NE (run.out.find ("  output       " + dir.path ("out.wav") + "\n"), std::string::npos) << run.out;
}
} // namespace
