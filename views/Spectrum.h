#pragma once

#include "SpectrumBins.h"
#include "SpectrumFft.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <complex>
#include <vector>

class TolvexAudioProcessor;

// The analysis behind the spectrum view, one per editor, message thread only.
// Samples from the processor's queue go into a ring; every N/4 samples the
// last N are windowed (4-term Blackman–Harris), transformed, turned into dB
// and mapped onto the display bins, which fall at 24 dB per second of audio.
// The points are tilted by 4.5 dB per octave around 1 kHz. A frame of
// nothing but zeros (an editor open on silence) is known to read the floor in
// every bin and skips the transform.
//
// Per editor tick: process (processor), then readPoints (points). Buffers and
// tables are allocated when the analyser is made and rebuilt only when the
// rate changes; ticks allocate nothing.
class Spectrum
{
public:
    static constexpr std::array<int, 4> kSizes { 1024, 2048, 4096, 8192 };
    static constexpr std::array<double, 5> kFallDbPerSec { 6.0, 12.0, 24.0, 48.0, 96.0 };
    static constexpr int kSizeIndex = 2; // 4096 points, a new frame every 1024 samples
    static constexpr int kFallIndex = 2; // 24 dB per second
    static constexpr int kRingSize = 8192;
    static constexpr double kDefaultRate = 48000.0;
    static constexpr double kTiltDbPerOctave = 4.5;
    static constexpr double kTiltPivotHz = 1000.0;

    Spectrum();

    // One editor tick: follows the processor's rate, then analyses everything
    // waiting in its spectrum queue.
    void process (TolvexAudioProcessor& processor);

    // A different rate (not positive reads as 48 kHz) empties the ring and
    // puts every bin back to the floor.
    void setSampleRate (double rate);

    // Samples at the current rate, analysed as they complete frames.
    void push (const float* samples, int count) noexcept;

    // Replaces the contents of points with one point per display bin below
    // half the rate (all 240 from 40 kHz up): x its centre in Hz, y its level
    // in dB plus the tilt, as the spectrum view takes them. Does not allocate
    // when points has room for SpectrumBins::kCount.
    void readPoints (std::vector<juce::Point<float>>& points) const;

    double sampleRate() const noexcept { return rate; }
    int fftSize() const noexcept { return fft.size(); }
    // The last frame in dB per FFT bin (bin 0 unused).
    const std::vector<double>& magnitudes() const noexcept { return magnitudeDb; }
    const SpectrumBins& bins() const noexcept { return displayBins; }

private:
    void restart (double newRate);
    void buildWindow();
    void drain (TolvexAudioProcessor& processor) noexcept;
    void analyse() noexcept;
    void loadFrame() noexcept;
    void computeMagnitudes() noexcept;
    void readSilentFrame() noexcept;

    double rate = 0.0;
    std::vector<float> ring = std::vector<float> (kRingSize, 0.0f);
    int writePos = 0;
    int hopCount = 0;
    int hop = 0;
    int zerosInARow = 0; // the newest samples that are zero, counted up to the ring's size
    double fallDbPerFrame = 0.0;
    std::vector<double> window;
    double norm = 0.0; // 2 / sum of the window: a full-scale sine on a bin reads 0 dB
    std::vector<std::complex<double>> work;
    SpectrumFft fft;
    std::vector<double> magnitudeDb;
    SpectrumBins displayBins;
};
