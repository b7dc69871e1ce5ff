#pragma once

// Helpers for running the built tolvex-render on files the tests write
// themselves, and for reading back what it wrote.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace rendertest
{
constexpr double kPi = 3.141592653589793;

// Samples per channel, full scale 1.0.
using Channels = std::vector<std::vector<double>>;

struct Audio
{
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    Channels samples;
};

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder
{
public:
    // mkdtemp picks and creates the name in one step, so tests running in
    // parallel processes never share (and delete) each other's folder.
    TempFolder()
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("tolvex-render-test-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
        EXPECT_TRUE (folder.isDirectory()) << pattern;
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

// Writes WAV, AIFF, FLAC or Ogg Vorbis, chosen by the file's extension. bits
// 16 or 24 give an integer file whose samples are x rounded to the format's
// grid, written as integers so no float conversion touches them; 32 gives a
// float WAV. Ogg takes the 16-bit grid and encodes it lossily.
inline void writeAudio (const juce::File& file, const Channels& x, double rate, int bits)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) x.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();

    const int n = (int) x[0].size();
    std::vector<std::vector<int>> rows (x.size(), std::vector<int> ((size_t) n));
    const double scale = std::ldexp (1.0, bits - 1);
    for (size_t ch = 0; ch < x.size(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            if (bits == 32)
            {
                const float f = (float) x[ch][(size_t) i];
                std::memcpy (&rows[ch][(size_t) i], &f, sizeof f);
            }
            else
            {
                const double q = std::clamp (std::round (x[ch][(size_t) i] * scale), -scale, scale - 1.0);
                rows[ch][(size_t) i] = (int) q * (1 << (32 - bits));
            }
        }
    std::vector<const int*> pointers;
    for (auto& r : rows)
        pointers.push_back (r.data());
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), n));
}

inline Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    audio.bits = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    const int n = (int) reader->lengthInSamples;
    // Float reading is exact for integer formats up to 24 bits and for float files.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    audio.samples.assign ((size_t) buffer.getNumChannels(), std::vector<double> ((size_t) n));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            audio.samples[(size_t) ch][(size_t) i] = buffer.getSample (ch, i);
    return audio;
}

// A sine held at a series of levels (dBFS peak), phase-continuous across them.
struct Segment
{
    double seconds;
    double peakDb; // -infinity: silence
};

inline Channels tone (int channels, double rate, double freq, const std::vector<Segment>& segments, double phase = 0.0)
{
    std::vector<double> x;
    size_t done = 0;
    double elapsed = 0.0;
    for (const auto& s : segments)
    {
        elapsed += s.seconds;
        const auto end = (size_t) std::llround (elapsed * rate);
        const double amp = std::isfinite (s.peakDb) ? std::pow (10.0, s.peakDb / 20.0) : 0.0;
        for (; done < end; ++done)
            x.push_back (amp * std::sin (2.0 * kPi * freq * (double) done / rate + phase));
    }
    return Channels ((size_t) channels, x);
}

// Uniform noise over the whole range, extremes included, on the grid of an
// integer format of `bits` (or arbitrary floats in -1..1 for 32).
inline Channels noise (int channels, int n, int bits, unsigned seed)
{
    std::mt19937 random (seed);
    Channels x ((size_t) channels, std::vector<double> ((size_t) n));
    const double scale = std::ldexp (1.0, bits - 1);
    std::uniform_int_distribution<long long> grid ((long long) -scale, (long long) scale - 1);
    std::uniform_real_distribution<double> real (-1.0, 1.0);
    for (auto& row : x)
    {
        for (auto& v : row)
            v = bits == 32 ? real (random) : (double) grid (random) / scale;
        row[0] = -1.0;
        row[1] = bits == 32 ? 1.0 : (scale - 1.0) / scale;
    }
    return x;
}

inline double peak (const Channels& x)
{
    double p = 0.0;
    for (const auto& row : x)
        for (const double v : row)
            p = std::max (p, std::abs (v));
    return p;
}

// Power at `freq` over the last n samples of one channel (Goertzel).
inline double powerAt (const std::vector<double>& x, double rate, double freq, size_t n)
{
    const double w = 2.0 * kPi * freq / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = x.size() - n; i < x.size(); ++i)
    {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Harmonics 2..10 of f0 against the fundamental, in dB.
inline double harmonicsDb (const std::vector<double>& x, double rate, double f0, size_t n)
{
    double h = 0.0;
    for (int k = 2; k <= 10; ++k)
        h += powerAt (x, rate, k * f0, n);
    return 10.0 * std::log10 (h / powerAt (x, rate, f0, n) + 1e-30);
}

// Test names from the table rows' `name` member.
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.name;
    }
};

struct Run
{
    int exitCode = -1;
    std::string out, err;
};

inline std::string slurp (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The executable running with stdout and stderr going to files (so stderr is
// not a terminal), started but not waited for.
class Process
{
public:
    explicit Process (const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        std::string exe = TOLVEX_RENDER_PATH;
        argv.push_back (exe.data());
        std::vector<std::string> copies (args);
        for (auto& a : copies)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        started = posix_spawn (&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        EXPECT_TRUE (started) << exe;
    }

    void signal (int sig) { ::kill (pid, sig); }

    Run wait()
    {
        Run run;
        int status = 0;
        if (started && ::waitpid (pid, &status, 0) == pid)
            run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.out = slurp (outPath());
        run.err = slurp (errPath());
        return run;
    }

private:
    std::string outPath() const { return captures.path ("stdout"); }
    std::string errPath() const { return captures.path ("stderr"); }

    TempFolder captures;
    pid_t pid = -1;
    bool started = false;
};

inline Run render (const std::vector<std::string>& args)
{
    return Process (args).wait();
}

// The "in" and "out" figures of one summary line, e.g. "loudness"; NaN for
// a figure that is missing, -infinity for "-inf".
inline std::pair<double, double> figures (const std::string& summary, const std::string& key)
{
    const std::regex line ("  " + key + " +in +(\\S+) \\S+ +out +(\\S+) ");
    std::smatch m;
    if (! std::regex_search (summary, m, line))
        return { std::nan (""), std::nan ("") };
    return { std::stod (m[1].str()), std::stod (m[2].str()) };
}
} // namespace rendertest
