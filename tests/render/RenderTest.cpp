// tolvex-render end to end: alignment, formats, settings and presets, checked
// on the files the executable writes.
#include "RenderTestSupport.h"

#include <cstdlib>

namespace
{
using namespace rendertest;

// ---------------------------------------------------------------------------
// Bypassed renders equal the input exactly, as the framework's reader decodes
// it: the latency is trimmed, the tail flushed, and integer and float samples
// survive the conversions unchanged.

struct BypassCase
{
    const char* name;
    const char* inputName;
    int inputBits;
    int channels;
    double rate;
    const char* quality;
    bool floatOutput;
};

void PrintTo (const BypassCase& row, std::ostream* os) { *os << row.name; }

const BypassCase kBypassCases[] = {
    { "wav24_stereo_x2", "in.wav", 24, 2, 48000.0, "x2", false },
    { "wavfloat_stereo_x4", "in.wav", 32, 2, 96000.0, "x4", true },
    { "wavfloat_mono_x1", "in.wav", 32, 1, 44100.0, "x1", true },
    { "aiff16_stereo_x4", "in.aiff", 16, 2, 44100.0, "x4", false },
    { "flac24_mono_x2", "in.flac", 24, 1, 48000.0, "x2", false },
    // Lossy: the reference is the decoded input.
    { "ogg_stereo_x2", "in.ogg", 16, 2, 44100.0, "x2", true },
};

class BypassRender : public ::testing::TestWithParam<BypassCase>
{
};

TEST_P (BypassRender, EqualsTheInputSampleForSample)
{
    const auto& c = GetParam();
    TempFolder dir;
    // Not a multiple of the renderer's block, so the last block is partial.
    const auto x = noise (c.channels, 30011, c.inputBits, 7);
    writeAudio (dir.file (c.inputName), x, c.rate, c.inputBits);

    std::vector<std::string> args { "--set", "bypass=1", "--quality", c.quality, dir.path (c.inputName), "-o", dir.path ("out.wav") };
    if (c.floatOutput)
        args.push_back ("--float");
    const auto run = render (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "") << "no progress bar when stderr is not a terminal";

    const auto in = readAudio (dir.file (c.inputName));
    const auto out = readAudio (dir.file ("out.wav"));
    EXPECT_EQ (out.rate, c.rate);
    EXPECT_EQ (out.bits, c.floatOutput ? 32 : 24);
    EXPECT_EQ (out.isFloat, c.floatOutput);
    ASSERT_EQ (out.samples.size(), (size_t) c.channels);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        ASSERT_EQ (out.samples[(size_t) ch].size(), in.samples[(size_t) ch].size());
        size_t mismatches = 0;
        for (size_t i = 0; i < in.samples[(size_t) ch].size(); ++i)
            if (out.samples[(size_t) ch][i] != in.samples[(size_t) ch][i])
                ++mismatches;
        EXPECT_EQ (mismatches, 0u) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BypassRender, ::testing::ValuesIn (kBypassCases), CaseName());

// ---------------------------------------------------------------------------

class Render : public ::testing::Test
{
protected:
    // A 1 kHz sine, stereo, 48 kHz, 24-bit.
    void writeSine (const juce::String& name, double peakDb, double seconds = 1.0)
    {
        writeAudio (dir.file (name), tone (2, 48000.0, 1000.0, { { seconds, peakDb } }), 48000.0, 24);
    }

    Channels renderToFloat (std::vector<std::string> args, const juce::String& output)
    {
        args.insert (args.end(), { "--float", dir.path ("in.wav"), "-o", dir.path (output) });
        const auto run = render (args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return readAudio (dir.file (output)).samples;
    }

    TempFolder dir;
};

// OUTPUT acts after the engine on the same processed signal, so whatever the
// engine does, -6 dB scales the default render by 10^(-6/20).
TEST_F (Render, OutputGainScalesTheProcessedSignal)
{
    writeSine ("in.wav", -6.0);
    const auto plain = renderToFloat ({}, "plain.wav");
    const auto quieter = renderToFloat ({ "--set", "salida=-6" }, "quieter.wav");
    ASSERT_EQ (plain.size(), quieter.size());

    EXPECT_NEAR (20.0 * std::log10 (peak (quieter) / peak (plain)), -6.0, 0.05);
    const double gain = std::pow (10.0, -6.0 / 20.0);
    double worst = 0.0;
    for (size_t ch = 0; ch < plain.size(); ++ch)
        for (size_t i = 0; i < plain[ch].size(); ++i)
            worst = std::max (worst, std::abs (quieter[ch][i] - gain * plain[ch][i]));
    EXPECT_LT (worst, 1e-6);
}

// "fase" reaches the renderer: with the linear-phase crossover and every band
// at rest the render is the input itself, its larger latency compensated;
// the minimum-phase crossover turns the phase of the same input.
TEST_F (Render, LinearPhaseAtRestGivesTheInputBack)
{
    writeSine ("in.wav", -6.0);
    const auto input = readAudio (dir.file ("in.wav")).samples;
    const auto linear = renderToFloat ({ "--set", "fase=1", "--quality", "x1" }, "linear.wav");
    const auto minimum = renderToFloat ({ "--quality", "x1" }, "minimum.wav");
    ASSERT_EQ (linear.size(), input.size());
    double worstLinear = 0.0, worstMinimum = 0.0;
    for (size_t ch = 0; ch < input.size(); ++ch)
    {
        ASSERT_EQ (linear[ch].size(), input[ch].size());
        for (size_t i = 0; i < input[ch].size(); ++i)
        {
            worstLinear = std::max (worstLinear, std::abs (linear[ch][i] - input[ch][i]));
            worstMinimum = std::max (worstMinimum, std::abs (minimum[ch][i] - input[ch][i]));
        }
    }
    EXPECT_LT (worstLinear, 1e-5);
    EXPECT_GT (worstMinimum, 1e-2);
}

// Needs the band engine: HEAT drives the mid band into its curve.
TEST_F (Render, HeatRaisesTheHarmonics)
{
    writeSine ("in.wav", -12.0);
    const auto input = readAudio (dir.file ("in.wav")).samples;
    const auto hot = renderToFloat ({ "--set", "mid_calor=18", "--set", "mid_fundir=100" }, "hot.wav");

    // The last half second: 500 whole periods, clear of the start.
    const double before = harmonicsDb (input[0], 48000.0, 1000.0, 24000);
    const double after = harmonicsDb (hot[0], 48000.0, 1000.0, 24000);
    EXPECT_LT (before, -100.0);
    EXPECT_GT (after, -50.0) << "harmonics against the fundamental, dB";
}

TEST_F (Render, SeveralInputsGoIntoTheFolderAsWav)
{
    const auto a = noise (2, 5000, 24, 1), b = noise (1, 7000, 16, 2);
    writeAudio (dir.file ("a.wav"), a, 48000.0, 24);
    writeAudio (dir.file ("b.flac"), b, 44100.0, 16);
    dir.file ("out").createDirectory();

    const auto run = render ({ "--set", "bypass=1", dir.path ("a.wav"), dir.path ("b.flac"), "-o", dir.path ("out") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("a.wav -> a.wav"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("b.flac -> b.wav"), std::string::npos) << run.out;

    EXPECT_EQ (readAudio (dir.file ("out/a.wav")).samples, readAudio (dir.file ("a.wav")).samples);
    EXPECT_EQ (readAudio (dir.file ("out/b.wav")).samples, readAudio (dir.file ("b.flac")).samples);
    EXPECT_EQ (dir.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 2);
}

// ---------------------------------------------------------------------------
// A preset gives the same render as the equivalent --set options: it is
// installed as a saved state (migration included) and --set overrides it.

struct PresetCase
{
    const char* name;
    const char* xml;
    std::vector<std::string> extraArgs;  // after --preset
    std::vector<std::string> equivalent; // the same settings without a preset
};

void PrintTo (const PresetCase& row, std::ostream* os) { *os << row.name; }

const PresetCase kPresetCases[] = {
    { "output_gain",
      R"(<TOLVEX stateVersion="2"><PARAM id="salida" value="-12"/></TOLVEX>)",
      {},
      { "--set", "salida=-12" } },
    { "set_overrides_preset",
      R"(<TOLVEX stateVersion="2"><PARAM id="salida" value="-12"/><PARAM id="mid_calor" value="9"/></TOLVEX>)",
      { "--set", "salida=-3" },
      { "--set", "salida=-3", "--set", "mid_calor=9" } },
    { "lower_case_root_version_1_migrated",
      R"(<tolvex stateVersion="1"><PARAM id="xlow" value="250"/><PARAM id="xhigh" value="4000"/>)"
      R"(<PARAM id="mid_calor" value="12"/><PARAM id="mid_fundir" value="100"/></tolvex>)",
      {},
      { "--set", "xlow=250", "--set", "xhigh=4000", "--set", "mid_from=250", "--set", "mid_to=4000",
        "--set", "mid_calor=12", "--set", "mid_fundir=100" } },
};

class PresetRender : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P (PresetRender, MatchesTheSameSettingsGivenWithSet)
{
    const auto& c = GetParam();
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), tone (2, 48000.0, 440.0, { { 0.5, -6.0 } }), 48000.0, 24);
    dir.file ("p.txpreset").replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.xml);

    std::vector<std::string> withPreset { "--float", "--preset", dir.path ("p.txpreset") };
    withPreset.insert (withPreset.end(), c.extraArgs.begin(), c.extraArgs.end());
    withPreset.insert (withPreset.end(), { dir.path ("in.wav"), "-o", dir.path ("preset.wav") });
    auto withSet = c.equivalent;
    withSet.insert (withSet.end(), { "--float", dir.path ("in.wav"), "-o", dir.path ("set.wav") });

    const auto a = render (withPreset), b = render (withSet);
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;
    const auto fromPreset = readAudio (dir.file ("preset.wav")).samples;
    EXPECT_EQ (fromPreset, readAudio (dir.file ("set.wav")).samples);
    EXPECT_NE (fromPreset, readAudio (dir.file ("in.wav")).samples) << "the settings must change something";
}

INSTANTIATE_TEST_SUITE_P (Presets, PresetRender, ::testing::ValuesIn (kPresetCases), CaseName());
} // namespace

// The processor's filters and curves run with the widest instruction set the
// machine has (TOLVEX_SIMD=baseline keeps them at SSE2): both must write the
// same bits and print the same figures, at every quality, with curves that
// take the vector and the per-lane paths.
TEST_F (Render, InstructionSetsGiveTheSameBits)
{
    writeAudio (dir.file ("in.wav"), noise (2, 24000, 24, 5), 48000.0, 24);
    for (const char* quality : { "x1", "x2", "x4" })
    {
        SCOPED_TRACE (quality);
        const std::vector<std::string> setting { "--quality", quality, "--set", "lo_calor=18", "--set", "lo_tipo=3",
                                                 "--set", "mid_calor=15", "--set", "mid_fundir=50",
                                                 "--set", "hi_calor=12", "--set", "hi_tipo=5", "--set", "hi_modo=1",
                                                 "--set", "levantar=6", "--set", "lo_sub=40", "--set", "clip=1" };
        const auto widest = renderToFloat (setting, "widest.wav");
        ::setenv ("TOLVEX_SIMD", "baseline", 1);
        const auto baseline = renderToFloat (setting, "baseline.wav");
        ::unsetenv ("TOLVEX_SIMD");
        ASSERT_EQ (widest.size(), baseline.size());
        for (size_t ch = 0; ch < widest.size(); ++ch)
            ASSERT_EQ (widest[ch], baseline[ch]) << "channel " << ch;
    }
}
