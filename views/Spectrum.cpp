/*
 * Turns the processor's queued samples into a smoothed spectrum for display. process keeps the
 * rate in step, restarting all state when it changes, then drains the queue into a ring. After
 * every hop of a quarter frame, the latest frame is windowed, transformed and turned into per-bin
 * dB, which displayBins smooths with a fall per frame. readPoints then gives tilted (Hz, dB)
 * points.
 */
#include "Spectrum.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kPowerFloor = 1e-20; // −200 dB

// 4-term Blackman–Harris, symmetric over n = 0 .. size − 1.
double blackmanHarris (int n, int size) noexcept
{
    const double x = 2.0 * kPi * n / (size - 1);
    return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
}
} // namespace

Spectrum::Spectrum()
{
    restart (kDefaultRate);
}

void Spectrum::process (TolvexAudioProcessor& processor)
{
    setSampleRate (processor.getSampleRate());
    drain (processor);
}

void Spectrum::setSampleRate (double newRate)
{
    // A non-positive rate falls back to the default; an unchanged rate keeps the ring and display
    // state.
    const double checked = newRate > 0.0 ? newRate : kDefaultRate;
    if (checked != rate)
        restart (checked);
}

void Spectrum::restart (double newRate)
{
    rate = newRate;
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    hopCount = 0;
    // The cleared ring counts as silence, so frames before real signal skip the FFT.
    zerosInARow = kRingSize;
    buildWindow();
    hop = fftSize() / 4;
    // Frames come rate / hop times a second, so for example 20 dB/s with a hop of 1024 at 48 kHz
    // falls about 0.43 dB per frame.
    fallDbPerFrame = kFallDbPerSec[kFallIndex] * hop / rate;
    displayBins.reset (rate, fftSize());
}

void Spectrum::buildWindow()
{
    const int size = kSizes[kSizeIndex];
    window.resize ((size_t) size);
    double sum = 0.0;
    for (int n = 0; n < size; ++n)
    {
        window[(size_t) n] = blackmanHarris (n, size);
        sum += window[(size_t) n];
    }
    // Dividing by half the window's sum lets a sine's peak bin read about its amplitude, so a
    // full-scale sine shows near 0 dB.
    norm = 2.0 / sum;
    work.resize ((size_t) size);
    fft.build (size);
    magnitudeDb.assign ((size_t) size / 2, SpectrumBins::kFloorDb);
}

// Everything waiting, in the queue's (at most two) contiguous pieces; the
// read position moves on when the scope ends.
void Spectrum::drain (TolvexAudioProcessor& processor) noexcept
{
    auto& fifo = processor.spectrumFifo;
    const auto scope = fifo.read (fifo.getNumReady());
    push (processor.spectrumData.data() + scope.startIndex1, scope.blockSize1);
    push (processor.spectrumData.data() + scope.startIndex2, scope.blockSize2);
}

void Spectrum::push (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writePos] = samples[i];
        writePos = (writePos + 1) % kRingSize;
        zerosInARow = samples[i] == 0.0f ? std::min (zerosInARow + 1, kRingSize) : 0;
        if (++hopCount == hop)
        {
            hopCount = 0;
            analyse();
        }
    }
}

void Spectrum::analyse() noexcept
{
    // Taken only when the whole frame is zeros; it gives the same values as the FFT path would.
    if (zerosInARow >= fftSize())
        readSilentFrame();
    else
    {
        loadFrame();
        fft.transform (work.data());
        computeMagnitudes();
    }
    displayBins.update (magnitudeDb.data(), fallDbPerFrame);
}

// The last N samples, oldest first, windowed.
void Spectrum::loadFrame() noexcept
{
    const int size = fftSize();
    // With a ring of 8, a frame of 4 and writePos 1, start is 5 and the frame reads slots 5, 6, 7,
    // 0.
    const int start = (writePos - size + kRingSize) % kRingSize;
    for (int n = 0; n < size; ++n)
        work[(size_t) n] = { ring[(size_t) ((start + n) % kRingSize)] * window[(size_t) n], 0.0 };
}

void Spectrum::computeMagnitudes() noexcept
{
    const int half = fftSize() / 2;
    // Bin 0 is skipped and keeps the floor set when the window was built.
    for (int k = 1; k < half; ++k)
    {
        const auto& x = work[(size_t) k];
        const double power = (x.real() * x.real() + x.imag() * x.imag()) * norm * norm;
        magnitudeDb[(size_t) k] = 10.0 * std::log10 (std::max (power, kPowerFloor));
    }
}

// What computeMagnitudes gives for a frame of zeros: the power floor in every
// bin.
void Spectrum::readSilentFrame() noexcept
{
    const double floorDb = 10.0 * std::log10 (kPowerFloor);
    std::fill (magnitudeDb.begin() + 1, magnitudeDb.end(), floorDb);
}

// Every centre lies within 20 Hz .. 19.9 kHz; at rates below 40 kHz the bins
// above half the rate hold nothing and are left out.
void Spectrum::readPoints (std::vector<juce::Point<float>>& points) const
{
    points.clear();
    for (int i = 0; i < SpectrumBins::kCount && displayBins.centre (i) <= rate / 2; ++i)
    {
        const double hz = displayBins.centre (i);
        // The tilt is 0 dB at kTiltPivotHz, adds kTiltDbPerOctave for each octave above it and
        // subtracts it for each octave below.
        const double db = displayBins.value (i) + kTiltDbPerOctave * std::log2 (hz / kTiltPivotHz);
        points.push_back ({ (float) hz, (float) db });
    }
}
