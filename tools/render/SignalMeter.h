#pragma once

#include "LoudnessMeter.h"
#include "TruePeakDetector.h"

#include <array>

namespace render
{
// The figures the summary shows for one signal, input or output.
struct Figures
{
    double samplePeakDb; // dBFS; minus infinity for silence
    double truePeakDb;   // dBFS, from the plug-in's own true-peak detector
    double loudnessLufs; // gated integrated loudness; minus infinity when nothing passes the gates
};

// Sample peak, true peak and integrated loudness of a mono or stereo signal.
class SignalMeter
{
public:
    void prepare (double sampleRate, int numChannels);
    void process (const double* const* channels, int numSamples);

    // Ends the signal: pushes the true-peak interpolators' delay out with
    // silence, so the last samples count too. Call once, before figures().
    void finish();

    Figures figures() const;

private:
    int channels = 2;
    double samplePeak = 0.0;
    float truePeak = 0.0f;
    std::array<tx::TruePeakDetector, 2> truePeakDetector;
    LoudnessMeter loudness;
};
} // namespace render
