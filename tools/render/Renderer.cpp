/*
 * Renders one job: the input file is read in fixed 1024-frame blocks and passed through the
 * processor, and the result goes to a WavOutput. The processor is configured to match the file
 * (mono or stereo, double precision, the file's rate), prepared, and then asked for its latency.
 * Each block is cleared, filled with input while any remains, processed, and its leading latency
 * samples are skipped. Once the input runs out, cleared blocks act as silence that pushes the
 * delayed tail out. Input and output pass through separate SignalMeters, and the report is filled
 * only after the output has been committed.
 */
#include "Renderer.h"

#include "InputFile.h"
#include "PluginProcessor.h"
#include "ProgressBar.h"
#include "WavOutput.h"

#include <algorithm>

namespace render
{
namespace
{
constexpr int kBlock = 1024;
} // namespace

Renderer::Renderer (TolvexAudioProcessor& p, juce::AudioFormatManager& f, bool asFloat, bool progress)
    : processor (p), formats (f), floatOutput (asFloat), showProgress (progress)
{
}

std::optional<Failure> Renderer::render (const Job& job, RenderReport& report)
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto failure = openInput (formats, job.input, reader))
        return failure;

    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const std::int64_t length = reader->lengthInSamples;

    // Any channel count other than one is laid out as stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    processor.setRateAndBufferSizeDetails (rate, kBlock);
    processor.prepareToPlay (rate, kBlock);
    // Read after prepareToPlay, since preparation is what settles the processor's latency.
    const int latency = processor.getLatencySamples();

    WavOutput output;
    if (auto failure = output.open (job.output, rate, channels, floatOutput))
        return failure;

    SignalMeter inMeter, outMeter;
    inMeter.prepare (rate, channels);
    outMeter.prepare (rate, channels);

    juce::AudioBuffer<double> io (channels, kBlock);
    juce::MidiBuffer midi;
    std::vector<int> scratch[2];
    ProgressBar progress (showProgress, job.input.getFileName().toStdString());
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    // toTrim counts the output samples still to skip. The loop runs until exactly `length` samples
    // are written, so a zero-length input writes none and never updates the progress bar.
    std::int64_t readPos = 0, written = 0, toTrim = latency;
    while (written < length)
    {
        // Clearing first means blocks after the end of the input feed silence, which flushes the
        // processor's tail.
        io.clear();
        const int fresh = (int) std::min<std::int64_t> (kBlock, length - readPos);
        if (fresh > 0)
        {
            if (! readFrames (*reader, readPos, fresh, io.getArrayOfWritePointers(), scratch))
                return Failure { Exit::inputUnreadable, "cannot read '" + job.input.getFullPathName().toStdString()
                                                            + "' at sample " + std::to_string (readPos) };
            inMeter.process (io.getArrayOfReadPointers(), fresh);
            readPos += fresh;
        }

        processor.processBlock (io, midi);

        // With a latency of 1500, the first block skips all 1024 samples and writes none. The
        // second skips 476 and writes the remaining 548.
        const int from = (int) std::min<std::int64_t> (toTrim, kBlock);
        toTrim -= from;
        // Capped by what is still owed, so the final flushed block stops at the input's length.
        const int count = (int) std::min<std::int64_t> (kBlock - from, length - written);
        if (count > 0)
        {
            // For mono both pointers address channel 0; the meter and the writer read only as many
            // rows as there are channels.
            const double* rows[2] { io.getReadPointer (0, from), io.getReadPointer (channels - 1, from) };
            outMeter.process (rows, count);
            if (auto failure = output.write (rows, count))
                return failure;
            written += count;
        }
        progress.update ((double) written / (double) length);
    }

    // A failed commit returns here, and the WavOutput destructor then removes the temporary file.
    if (auto failure = output.commit())
        return failure;
    inMeter.finish();
    outMeter.finish();

    report.sampleRate = rate;
    report.channels = channels;
    report.length = length;
    // Read after processing, so the report shows the quality the processor actually ran at.
    report.quality = processor.getCurrentQuality();
    report.latency = latency;
    report.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    report.input = inMeter.figures();
    report.output = outMeter.figures();
    report.clipped = output.clippedSamples();
    return std::nullopt;
}
} // namespace render
