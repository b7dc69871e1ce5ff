// Every kind of bad input ends with one line on stderr, its own exit status,
// and no file written: not the output, not a temporary, not over the input.
#include "RenderTestSupport.h"

namespace
{
using namespace rendertest;

// One row of the table below: the command line to run, the exit status it must end with, and a
// fragment that its single stderr line must contain.
struct BadCase
{
    // Names the case. PrintTo shows only this field when gtest prints a row.
    const char* name;
    // "$D" stands for the test's folder, which holds: in.wav (stereo),
    // in.flac (mono), text.wav (not audio), three.wav (3 channels),
    // link.wav (a link to in.wav), other.xml (XML of another kind), sub/.
    std::vector<std::string> args;
    int exitCode;
    // Checked as a substring after "$D" is expanded, not as the whole line. For example,
    // "preset_of_another_kind" only needs the text up to "<THEME" to appear.
    const char* message;
};

// gtest calls this to print a parameter value in failure output. It would otherwise dump the
// struct's raw bytes.
void PrintTo (const BadCase& row, std::ostream* os) { *os << row.name; }

// The statuses group the failures: 2 usage, 3 unreadable input, 4 unsupported format, 5 channel
// count, 6 unknown parameter, 7 value out of range, 8 preset, 9 output path.
const BadCase kBadCases[] = {
    { "missing_input", { "$D/none.wav", "-o", "$D/out.wav" }, 3, "cannot open '$D/none.wav': no such file" },
    { "input_is_a_folder", { "$D/sub", "-o", "$D/out.wav" }, 3, "'$D/sub' is a folder, not an audio file" },
    { "not_audio", { "$D/text.wav", "-o", "$D/out.wav" }, 4, "'$D/text.wav' is not in a supported format" },
    { "three_channels", { "$D/three.wav", "-o", "$D/out.wav" }, 5, "'$D/three.wav' has 3 channels; only mono and stereo" },
    { "unknown_parameter", { "--set", "lo_heat=3", "$D/in.wav", "-o", "$D/out.wav" }, 6, "unknown parameter ID 'lo_heat'" },
    { "float_above_range", { "--set", "salida=30", "$D/in.wav", "-o", "$D/out.wav" }, 7, "salida = 30 is outside its range -24 .. 24 dB" },
    { "edge_below_range", { "--set", "xlow=20", "$D/in.wav", "-o", "$D/out.wav" }, 7, "xlow = 20 is outside its range 40 .. 1000 Hz" },
    { "not_a_number", { "--set", "mezcla=half", "$D/in.wav", "-o", "$D/out.wav" }, 7, "mezcla = 'half' is not a number (range 0 .. 100 %)" },
    { "choice_index_too_high", { "--set", "lo_tipo=10", "$D/in.wav", "-o", "$D/out.wav" }, 7, "lo_tipo = '10' is outside its range: a choice index 0 .. 9" },
    { "choice_not_whole", { "--set", "hi_modo=1.5", "$D/in.wav", "-o", "$D/out.wav" }, 7, "hi_modo = '1.5' is outside its range: a choice index 0 .. 3" },
    { "switch_not_0_or_1", { "--set", "clip=2", "$D/in.wav", "-o", "$D/out.wav" }, 7, "clip = '2' is outside its range: a switch takes 0 (off) or 1 (on)" },
    { "missing_preset", { "--preset", "$D/none.txpreset", "$D/in.wav", "-o", "$D/out.wav" }, 8, "preset '$D/none.txpreset' does not exist" },
    { "preset_of_another_kind", { "--preset", "$D/other.xml", "$D/in.wav", "-o", "$D/out.wav" }, 8, "is not a Tolvex state (root element <THEME>" },
    { "preset_name_near_factory_names", { "--preset", "Vocal ari", "$D/in.wav", "-o", "$D/out.wav" }, 8,
      "preset 'Vocal ari' does not exist: no such file and no factory preset of that name (close names: 'Vocal air'" },
    { "preset_name_far_from_any", { "--preset", "qqqqqqqqqq", "$D/in.wav", "-o", "$D/out.wav" }, 8,
      "no factory preset of that name (--list-presets shows them all)" },
    { "preset_not_xml", { "--preset", "$D/text.wav", "$D/in.wav", "-o", "$D/out.wav" }, 8, "preset '$D/text.wav' is not XML" },
    { "output_folder_missing", { "$D/in.wav", "-o", "$D/gone/out.wav" }, 9, "folder '$D/gone' does not exist" },
    { "output_folder_not_writable", { "$D/in.wav", "-o", "/proc/tolvex-render-test.wav" }, 9, "cannot write to folder '/proc'" },
    { "output_is_the_input", { "$D/in.wav", "-o", "$D/in.wav" }, 9, "refusing to overwrite the input '$D/in.wav'" },
    { "output_is_a_link_to_the_input", { "$D/in.wav", "-o", "$D/link.wav" }, 9, "refusing to overwrite the input" },
    { "folder_output_onto_an_input", { "$D/in.flac", "$D/in.wav", "-o", "$D" }, 9, "refusing to overwrite the input '$D/in.wav'" },
    { "two_inputs_one_output", { "$D/in.wav", "$D/in.flac", "-o", "$D/sub" }, 9, "would both be written to '$D/sub/in.wav'" },
    { "several_inputs_need_a_folder", { "$D/in.wav", "$D/in.flac", "-o", "$D/out.wav" }, 9, "several inputs need -o to name a folder" },
    { "no_output", { "$D/in.wav" }, 2, "no output given: use -o OUTPUT" },
    { "no_input", { "-o", "$D/out.wav" }, 2, "no input file given" },
    { "bad_quality", { "--quality", "x3", "$D/in.wav", "-o", "$D/out.wav" }, 2, "--quality takes x1, x2 or x4, got 'x3'" },
    { "set_without_value", { "--set", "salida", "$D/in.wav", "-o", "$D/out.wav" }, 2, "--set expects ID=VALUE, got 'salida'" },
    { "unknown_option", { "--loud", "$D/in.wav", "-o", "$D/out.wav" }, 2, "unknown option --loud" },
};

// Replaces each "$D" with the folder path. For example, "$D/in.wav" with folder "/tmp/t" becomes
// "/tmp/t/in.wav".
std::string expand (std::string text, const std::string& folder)
{
    for (size_t at; (at = text.find ("$D")) != std::string::npos;)
        text.replace (at, 2, folder);
    return text;
}

// Every file under the folder, hidden ones included, with its contents.
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    // Keyed by full path, so any added, removed or changed file makes two snapshots unequal.
    std::map<std::string, std::string> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        files[f.getFullPathName().toStdString()] = f.isDirectory() ? "<dir>" : slurp (f.getFullPathName().toStdString());
    return files;
}

// Empty fixture that only binds BadCase as the parameter type for TEST_P.
class BadInput : public ::testing::TestWithParam<BadCase>
{
};

TEST_P (BadInput, FailsWithOneLineAndWritesNothing)
{
    const auto& c = GetParam();
    // Each case gets a fresh folder, so what one case leaves cannot affect the next.
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), noise (2, 3000, 24, 1), 48000.0, 24);
    writeAudio (dir.file ("in.flac"), noise (1, 3000, 16, 2), 48000.0, 16);
    writeAudio (dir.file ("three.wav"), noise (3, 3000, 24, 3), 48000.0, 24);
    dir.file ("text.wav").replaceWithText ("this is not audio\n");
    dir.file ("other.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<THEME name=\"x\"/>\n");
    // Called on the target: this creates link.wav pointing at in.wav. That lets the
    // output-is-a-link case check that the two paths resolve to the same file.
    dir.file ("in.wav").createSymbolicLink (dir.file ("link.wav"), true);
    dir.file ("sub").createDirectory();

    // Expanded per case because the temporary folder's path differs on each run.
    const auto folder = dir.get().getFullPathName().toStdString();
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back (expand (a, folder));

    // Taken after all fixtures exist, so only what the render itself does can differ.
    const auto before = snapshot (dir.get());
    const auto run = render (args);

    // Streaming stderr into the failure shows which message the tool actually gave.
    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ (run.out, "");
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the tool's prefix.
    EXPECT_EQ (run.err.rfind ("tolvex-render: ", 0), 0u) << run.err;
    EXPECT_NE (run.err.find (expand (c.message, folder)), std::string::npos) << run.err;
    // Exactly one newline means one complete line, with no extra diagnostics before or after it.
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ (snapshot (dir.get()), before);
    // This path lies outside the test folder, so the snapshot cannot see it and it is checked on
    // its own.
    EXPECT_FALSE (juce::File ("/proc/tolvex-render-test.wav").exists());
}

// Generates one test per row of kBadCases, with CaseName supplying each generated test's name.
INSTANTIATE_TEST_SUITE_P (Cases, BadInput, ::testing::ValuesIn (kBadCases), CaseName());

// A render stopped by a signal leaves no temporary file behind. The signal
// comes once the temporary file exists, early in a render that takes a while.
TEST (Interrupted, LeavesNoPartialFile)
{
    TempFolder dir;
    // 60 seconds at 48000 Hz is 2,880,000 frames per channel. Together with x4 quality, this keeps
    // the render running long enough to be stopped.
    const double seconds = 60.0;
    writeAudio (dir.file ("in.wav"), tone (2, 48000.0, 1000.0, { { seconds, -6.0 } }), 48000.0, 24);
    // Counts files in the folder itself, not subfolders, whose names start with ".out.wav.", taken
    // here as the temporaries a render to out.wav would use.
    const auto temporaries = [&dir] {
        return dir.get().findChildFiles (juce::File::findFiles, false, ".out.wav.*").size();
    };

    Process process ({ "--quality", "x4", dir.path ("in.wav"), "-o", dir.path ("out.wav") });
    // Polls every 10 ms for up to 1000 rounds, about ten seconds. It stops as soon as a temporary
    // or the finished output appears, so the signal lands mid-render when possible.
    for (int wait = 0; wait < 1000 && temporaries() == 0 && ! dir.file ("out.wav").exists(); ++wait)
        juce::Thread::sleep (10);
    process.signal (SIGTERM);
    // Waits for the process to exit before looking at the folder, so any cleanup it does on
    // SIGTERM has already happened.
    const auto run = process.wait();

    // Whether or not the render finished first, no temporary may remain.
    EXPECT_EQ (temporaries(), 0);
    // Only a render that beat the signal may leave its output, and then complete.
    if (run.exitCode == 0)
        EXPECT_EQ (readAudio (dir.file ("out.wav")).samples[0].size(), (size_t) (seconds * 48000.0));
    else
        EXPECT_FALSE (dir.file ("out.wav").exists());
}
} // namespace
