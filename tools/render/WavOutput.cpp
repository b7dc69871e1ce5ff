/*
 * Writes a WAV file under a temporary name and moves it into place only on commit. open creates
 * the file with mkstemp in the target's folder, gives it the permissions an ordinary new file
 * would have, and records its path for the signal handler. It then wraps the file in a JUCE WAV
 * writer. write converts each block of doubles to float or to 24-bit integers that JUCE's writer
 * accepts. commit flushes and closes the file, checks its size against the samples written, and
 * renames it over the target. discard, also called by the destructor and by open, deletes any
 * uncommitted file and clears the path the handler would remove.
 */
#include "WavOutput.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace render
{
namespace
{
// The temporary file a signal must remove; written only outside the handler.
char pendingPath[PATH_MAX];
// Read by the signal handler, so it is a volatile sig_atomic_t; it is cleared while pendingPath is
// being rewritten.
volatile std::sig_atomic_t pendingArmed = 0;

// Removes the armed file, then restores the default action and re-raises the signal, so the
// process still ends as that signal would normally end it.
extern "C" void removePendingAndDie (int sig)
{
    if (pendingArmed != 0)
        ::unlink (pendingPath);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

void armCleanup (const juce::File& file)
{
    // The static local's initialiser runs once, so the handlers are installed on the first open
    // only.
    static const bool installed = [] {
        for (const int sig : { SIGINT, SIGTERM, SIGHUP })
            std::signal (sig, removePendingAndDie);
        return true;
    }();
    (void) installed;
    // Disarming before copying means a signal arriving mid-copy never unlinks a half-written path.
    pendingArmed = 0;
    std::snprintf (pendingPath, sizeof pendingPath, "%s", file.getFullPathName().toRawUTF8());
    pendingArmed = 1;
}

void disarmCleanup()
{
    pendingArmed = 0;
}

// Permissions an ordinary new file would get; mkstemp makes it private.
mode_t defaultFileMode()
{
    // umask can only be read by setting it, so the old mask is restored at once.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    // A umask of 022 gives 0644.
    return 0666 & ~mask;
}

// With this scale, 0.5 becomes 4194304 and -1.0 becomes -8388608. 1.0 becomes 8388608, which is
// above kIntMax, so it is stored as 8388607 and counted as clipped.
constexpr double kIntScale = 8388608.0; // 2^23: 24-bit full scale
constexpr int kIntMax = 8388607, kIntMin = -8388608;
} // namespace

WavOutput::~WavOutput()
{
    discard();
}

Failure WavOutput::failure (const std::string& what) const
{
    return { Exit::outputUnwritable, what };
}

std::optional<Failure> WavOutput::open (const juce::File& targetFile, double sampleRate, int numChannels, bool asFloat)
{
    // Reopening drops any file from an earlier open that was never committed.
    discard();
    target = targetFile;
    floatFormat = asFloat;
    channels = numChannels;
    written = clipped = 0;

    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    // A target out/mix.wav gives out/.mix.wav.XXXXXX, and mkstemp replaces the X's in place.
    std::string pattern = folder + "/." + target.getFileName().toStdString() + ".XXXXXX";
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return failure ("cannot write to folder '" + folder + "': " + std::strerror (errno));
    // pattern now holds the name mkstemp actually created.
    temporary = juce::File (pattern);
    // Armed as soon as the file exists, so an interrupt from here on removes it.
    armCleanup (temporary);
    ::fchmod (fd, defaultFileMode());
    ::close (fd);

    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! fileStream->openedOk())
        return failure ("cannot write to folder '" + folder + "': " + fileStream->getStatus().getErrorMessage().toStdString());

    // A raw pointer is kept so that write and commit can query the stream's status while the
    // writer owns it.
    stream = fileStream.get();
    writer.reset (juce::WavAudioFormat().createWriterFor (fileStream.get(), sampleRate, (unsigned int) channels,
                                                          asFloat ? 32 : 24, {}, 0));
    // fileStream has not been released at this point, so it still deletes the stream; the empty
    // temporary file is left for discard.
    if (writer == nullptr)
    {
        stream = nullptr;
        return failure ("cannot create a WAV file for " + std::to_string (channels) + " channels at "
                        + std::to_string (sampleRate) + " Hz");
    }
    fileStream.release(); // the writer owns it now
    return std::nullopt;
}

std::optional<Failure> WavOutput::write (const double* const* x, int numSamples)
{
    // JUCE's writer takes a null-terminated array of channel pointers; with at most two channels,
    // the third entry stays null.
    const int* rows[3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        if (floatFormat)
        {
            auto& out = floatData[ch];
            out.resize ((size_t) numSamples);
            for (int i = 0; i < numSamples; ++i)
                out[(size_t) i] = (float) x[ch][i];
            // The writer takes float samples through its integer interface.
            rows[ch] = reinterpret_cast<const int*> (out.data());
        }
        else
        {
            auto& out = intData[ch];
            out.resize ((size_t) numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                // Rounds to the nearest 24-bit step before the range checks.
                const double scaled = std::round (x[ch][i] * kIntScale);
                int q;
                if (scaled > kIntMax)
                    q = kIntMax, ++clipped;
                else if (scaled < kIntMin)
                    q = kIntMin, ++clipped;
                else
                    q = (int) scaled;
                // The writer expects integers left-aligned in 32 bits.
                out[(size_t) i] = q * 256;
            }
            rows[ch] = out.data();
        }
    }

    if (! writer->write (rows, numSamples))
        return failure ("cannot write '" + target.getFullPathName().toStdString()
                        + "': " + stream->getStatus().getErrorMessage().toStdString());
    // Frames per channel; commit uses this count to work out how large the file must be.
    written += numSamples;
    return std::nullopt;
}

std::optional<Failure> WavOutput::commit()
{
    const auto temporaryName = temporary.getFullPathName().toStdString();
    const auto targetName = target.getFullPathName().toStdString();

    // The status is taken before writer.reset(), because that call destroys the stream.
    stream->flush();
    const bool streamOk = stream->getStatus().wasOk();
    writer.reset(); // writes the final header and closes the file
    stream = nullptr;

    // The header is rewritten on close without a way to report failure:
    // a short file shows it.
    const std::int64_t dataBytes = written * channels * (floatFormat ? 4 : 3);
    // For 48000 stereo 24-bit frames the data takes 288000 bytes. The file must hold at least that
    // much, since its size also includes the header.
    if (! streamOk || temporary.getSize() < dataBytes)
        return failure ("cannot write '" + targetName + "': the file came out short (disk full?)");

    // On POSIX, rename within one folder replaces the target in a single step. If it fails, the
    // temporary file stays armed and the destructor deletes it.
    if (std::rename (temporaryName.c_str(), targetName.c_str()) != 0)
        return failure ("cannot rename '" + temporaryName + "' to '" + targetName + "': " + std::strerror (errno));
    // Cleared so that the later discard has no file left to delete.
    temporary = juce::File();
    disarmCleanup();
    return std::nullopt;
}

void WavOutput::discard()
{
    // The writer is destroyed first, closing the file before it is deleted.
    writer.reset();
    stream = nullptr;
    // A default File means nothing is pending.
    if (temporary != juce::File())
        temporary.deleteFile();
    temporary = juce::File();
    disarmCleanup();
}
} // namespace render
