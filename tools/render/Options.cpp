/*
 * Parses argv into Options, checking only the form of the command line, and holds the help text.
 * Each argument is sorted in turn: plain words, "-" and empty strings are inputs, "--" makes every
 * later argument an input, and options may take a value inline after '=' (long form only) or from
 * the next argument. --quality is rewritten into a "calidad" assignment, so it is applied in order
 * with the --set assignments. After the loop, help and the list modes skip the input and output
 * requirements.
 */
#include "Options.h"

namespace render
{
namespace
{
Failure usage (const std::string& message)
{
    // Every usage failure ends with the same pointer to --help.
    return { Exit::usage, message + " (see --help)" };
}

// "x1", "x2", "x4" to the index of the "calidad" choice.
std::optional<int> qualityIndex (const std::string& text)
{
    if (text == "x1")
        return 0;
    if (text == "x2")
        return 1;
    if (text == "x4")
        return 2;
    return std::nullopt;
}
} // namespace

std::optional<Failure> parseOptions (int argc, const char* const* argv, Options& options)
{
    // The output needs its own seen flag so that a second -o is refused.
    bool outputSeen = false;
    bool onlyFiles = false;

    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];

        // Inputs and options may be mixed in any order, as in "a.wav -o out b.wav"; "-" and an
        // empty argument are taken as file names.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-')
        {
            options.inputs.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            onlyFiles = true;
            continue;
        }

        // Long options take their value either as "--opt=value" or as the next argument.
        std::string value;
        bool inlineValue = false;
        // Only long options are split at '='. "-o=x" stays whole, is not an option that takes a
        // value, and fails as an unknown option.
        if (arg.rfind ("--", 0) == 0)
            if (const auto eq = arg.find ('='); eq != std::string::npos)
            {
                value = arg.substr (eq + 1);
                arg = arg.substr (0, eq);
                inlineValue = true;
            }

        const bool takesValue = arg == "-o" || arg == "--output" || arg == "--preset" || arg == "--set" || arg == "--quality";
        // For example, "--float=1" is refused here.
        if (! takesValue && inlineValue)
            return usage ("option " + arg + " takes no value");
        if (takesValue && ! inlineValue)
        {
            // For example, "song.wav -o" with nothing after it.
            if (i + 1 >= argc)
                return usage ("option " + arg + " needs a value");
            // The next argument is taken as the value even if it starts with '-', so "-o -out.wav"
            // names the file "-out.wav".
            value = argv[++i];
        }

        if (arg == "-o" || arg == "--output")
        {
            if (outputSeen)
                return usage ("-o given twice");
            // Catches "--output=" and an empty next argument.
            if (value.empty())
                return usage ("-o needs a path");
            options.output = value;
            outputSeen = true;
        }
        else if (arg == "--preset")
        {
            // An empty preset doubles as "not seen yet"; this works because an empty value is
            // refused just below.
            if (! options.preset.empty())
                return usage ("--preset given twice");
            if (value.empty())
                return usage ("--preset needs a file or a factory preset name");
            options.preset = value;
        }
        else if (arg == "--set")
        {
            // Only the '=' is checked here; assign checks the ID and the number against the
            // processor.
            if (value.find ('=') == std::string::npos)
                return usage ("--set expects ID=VALUE, got '" + value + "'");
            options.assignments.push_back (value);
        }
        else if (arg == "--quality")
        {
            const auto q = qualityIndex (value);
            if (! q)
                return usage ("--quality takes x1, x2 or x4, got '" + value + "'");
            // "--quality x4" becomes "calidad=2". Because assignments run in order, a later "--set
            // calidad=..." overrides it, and so does a later --quality.
            options.assignments.push_back ("calidad=" + std::to_string (*q));
        }
        else if (arg == "--float")
            options.floatOutput = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "-h" || arg == "--help")
            options.help = true;
        else
            return usage ("unknown option " + arg);
    }

    // These modes never render, so they need no inputs and no -o.
    if (options.help || options.listParams || options.listPresets)
        return std::nullopt;
    if (options.inputs.empty())
        return usage ("no input file given");
    if (! outputSeen)
        return usage ("no output given: use -o OUTPUT");
    return std::nullopt;
}

std::string helpText()
{
    // The exit codes listed at the end match the values of the Exit enum in Failure.h and must
    // change along with it.
    return
        "Usage: tolvex-render [options] INPUT... -o OUTPUT\n"
        "\n"
        "Renders audio files offline through the Tolvex processor. Inputs: WAV, AIFF,\n"
        "FLAC or Ogg Vorbis, mono or stereo. Output: WAV at the input's sample rate\n"
        "and channel count, aligned sample for sample with the input (the plug-in's\n"
        "latency is compensated). With several inputs, OUTPUT must be an existing\n"
        "folder and each file is written there as NAME.wav; with one input, OUTPUT\n"
        "is a file or a folder. An input is never overwritten, and no partial file\n"
        "is left behind: each output is written to a hidden temporary file next to\n"
        "it and renamed when complete.\n"
        "\n"
        "Options:\n"
        "  -o, --output PATH     output WAV file, or folder\n"
        "  --preset FILE|NAME    load a preset file or saved state (XML, root TOLVEX)\n"
        "                        as a host restores one: older versions migrated,\n"
        "                        parameters it does not name at their defaults;\n"
        "                        applied before --set and --quality. Without such\n"
        "                        a file, the factory preset of that English or\n"
        "                        Spanish name (any case); the line \"preset: ...\"\n"
        "                        on stdout tells which was taken\n"
        "  --set ID=VALUE        set a parameter in its own units (Hz, dB, %); choices\n"
        "                        take their index, switches 0 (off) or 1 (on);\n"
        "                        repeatable, applied in order\n"
        "  --quality x1|x2|x4    oversampling factor (the same as --set calidad=0|1|2)\n"
        "  --float               write 32-bit float WAV (default: 24-bit integer)\n"
        "  --quiet               no progress bar (shown only when stderr is a terminal)\n"
        "  --list-params         list every parameter ID with range, default and unit\n"
        "  --list-presets        list the factory presets: category, tab, name\n"
        "  -h, --help            show this text\n"
        "\n"
        "After each file a summary goes to stdout: duration, render speed, sample\n"
        "peak and true peak (dBFS) and integrated loudness (LUFS, ITU-R BS.1770\n"
        "gated) of input and output, and the output path.\n"
        "\n"
        "Example:\n"
        "  tolvex-render --set mid_calor=12 --set mid_fundir=60 song.flac -o song-warm.wav\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  2  bad command line\n"
        "  3  input file missing or unreadable\n"
        "  4  unsupported input format\n"
        "  5  input has more than two channels\n"
        "  6  unknown parameter ID\n"
        "  7  parameter value outside its range, or not a number\n"
        "  8  preset neither a file nor a factory preset name, or the file is\n"
        "     unreadable or not a Tolvex state\n"
        "  9  output path cannot be written, or would overwrite an input\n";
}
} // namespace render
