/*
 * Checks an audio file before rendering and converts its frames to doubles. openInput runs
 * file-system checks first, then asks the format manager for a reader, then checks the channel
 * count and sample rate, and each check maps to its own exit code. When it returns no failure, the
 * caller's pointer holds the reader, which readFrames then uses to fill per-channel integer
 * scratch rows that are scaled to full scale 1.0.
 */
#include "InputFile.h"

#include <cmath>
#include <cstring>

namespace render
{
std::optional<Failure> openInput (juce::AudioFormatManager& formats, const juce::File& file,
                                  std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto name = "'" + file.getFullPathName().toStdString() + "'";
    if (! file.exists())
        return Failure { Exit::inputUnreadable, "cannot open " + name + ": no such file" };
    if (file.isDirectory())
        return Failure { Exit::inputUnreadable, name + " is a folder, not an audio file" };
    {
        // Opening a plain stream first tells an unreadable file apart from an unsupported format,
        // which a null reader alone would not. The block closes the probe before the reader opens
        // the file.
        juce::FileInputStream probe (file);
        if (! probe.openedOk())
            return Failure { Exit::inputUnreadable, "cannot read " + name + ": " + probe.getStatus().getErrorMessage().toStdString() };
    }

    reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
        return Failure { Exit::unsupportedFormat, name + " is not in a supported format (WAV, AIFF, FLAC, Ogg Vorbis)" };

    // numChannels is unsigned, so it is cast before the range checks.
    const int channels = (int) reader->numChannels;
    if (channels > 2)
        return Failure { Exit::tooManyChannels, name + " has " + std::to_string (channels) + " channels; only mono and stereo are supported" };
    if (channels < 1)
        return Failure { Exit::unsupportedFormat, name + " has no audio channels" };
    // Below this rate the processor would run its filters as if at 8000 Hz.
    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < 8000.0)
        return Failure { Exit::unsupportedFormat, name + " has a sample rate of " + juce::String (reader->sampleRate).toStdString()
                                                      + " Hz; at least 8000 Hz is needed" };
    return std::nullopt;
}

// Expects a reader accepted by openInput: rows and scratch hold only two channels, and only the
// first `channels` entries of `out` are written.
bool readFrames (juce::AudioFormatReader& reader, std::int64_t start, int numSamples,
                 double* const* out, std::vector<int> (&scratch)[2])
{
    const int channels = (int) reader.numChannels;
    int* rows[2] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        scratch[ch].resize ((size_t) numSamples);
        rows[ch] = scratch[ch].data();
    }
    // The last argument is false, so a mono file fills only out[0]; no copy goes to a second
    // channel.
    if (! reader.read (rows, channels, start, numSamples, false))
        return false;

    // Integer formats arrive left-aligned in 32 bits, float formats as their bit patterns.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            if (reader.usesFloatingPointData)
            {
                float f;
                // memcpy carries the float's bit pattern out of the int slot without breaking
                // aliasing rules.
                std::memcpy (&f, &rows[ch][i], sizeof f);
                out[ch][i] = (double) f;
            }
            else
            {
                // Dividing by 2^31 maps the int range onto -1.0 up to just under 1.0: 1073741824
                // gives 0.5 and INT_MIN gives exactly -1.0.
                out[ch][i] = rows[ch][i] / 2147483648.0;
            }
        }
    return true;
}
} // namespace render
