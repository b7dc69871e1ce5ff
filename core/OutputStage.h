#pragma once

#include "KWeighting.h"
#include "TruePeakDetector.h"

#include <array>

// The tail of every processed block: lines the dry input up with the processed
// signal, matches loudness, applies OUTPUT, crossfades for bypass, fades the
// output around a quality switch and measures the true peak. Audio thread only.
class OutputStage
{
public:
    struct Controls
    {
        bool matchActive = false;  // "match" on, "delta" off, no band soloed
        bool bypass = false;
        double outputGain = 1.0;   // linear OUTPUT target
        bool switchPending = false; // a quality change is waiting for the fade-out
        // The processed block is all +0 and its dry samples are all zero
        // (the engine slept through them).
        bool silent = false;
        // Someone reads the true peak; if not, the detectors only keep
        // their latest input, which is enough to pick up again exactly,
        // and the result's true peak is 0.
        bool measureTruePeak = true;
    };

    struct Result
    {
        float truePeak = 0.0f;
        bool switchNow = false; // the fade-out reached 0: switch quality, rest of block silent
    };

    // outputGain and bypass are the current parameter values: both start
    // there without a ramp.
    void prepare (double rate, double outputGain, bool bypass) noexcept;

    // block: c channels of n processed samples, replaced by the final output.
    // dry: the dry ring (2 channels of dryLength); dryStart is the ring index
    // of the dry sample that lines up with the block's first sample.
    Result process (double* const* block, int c, int n,
                    const double* const* dry, int dryLength, int dryStart,
                    const Controls& controls) noexcept;

    double matchDb() const noexcept { return matchDbValue; }

private:
    // Whether a silent block would leave the output exactly the processed
    // block (or, bypassed, the dry samples): no gain ramp, bypass crossfade
    // or quality fade under way and the loudness filters holding zeros.
    bool settledFor (const Controls& controls) const noexcept;
    // Whether every sample of a block would take the same gains: OUTPUT
    // resting on its target, level match off and resting at 0 dB, the bypass
    // crossfade at its end and no quality fade under way.
    bool steadyFor (const Controls& controls) const noexcept;
    // A steady block: the output is the processed block times the resting
    // OUTPUT gain (bypassed: the dry samples) and the loudness correction's
    // counter steps on as the per-sample loop would move it.
    Result passSteady (double* const* block, int c, int n,
                       const double* const* dry, int dryLength, int dryStart, bool measureTruePeak) noexcept;
    // Bypassed output: the dry samples lined up with the block.
    static void copyDry (double* const* block, int c, int n,
                         const double* const* dry, int dryLength, int dryStart) noexcept;
    // The block's true peak over its c channels, or 0 with the detectors
    // only following the block; the same for n zero samples.
    float readTruePeak (const double* const* block, int c, int n, bool measure) noexcept;
    float readSilentTruePeak (int c, int n, bool measure) noexcept;
    // A settled silent block: the loudness correction's state steps on as
    // per-sample processing of zeros would move it, the bypassed output is
    // the dry samples and the true peak reads zeros.
    Result passSilence (double* const* block, int c, int n,
                        const double* const* dry, int dryLength, int dryStart, const Controls& controls) noexcept;
    // The mean squares over `count` zero samples with the loudness filters
    // at rest: both decay.
    void decayMeanSquares (int count) noexcept;
    // The loudness correction's steps on an update sample, after the mean
    // squares: inactive, the correction relaxes towards 0 dB; active, it
    // follows the ratio of the mean squares.
    void relaxMatch() noexcept;
    void followMatch() noexcept;
    // On an update sample: the gain ramp's next end points.
    void nextMatchGains() noexcept;
    void updateMatch (int c, const double* dryIn, const double* wetIn, bool active) noexcept;
    double nextOutputGain() noexcept;

    double rate = 48000.0;
    double bypassMix = 0.0;
    double bypassStep = 1.0 / 480.0;
    double qualityFade = 1.0;
    double qualityStep = 1.0 / 240.0;

    // OUTPUT gain: linear 20 ms ramp to each new target.
    double gainCurrent = 1.0, gainTarget = 1.0, gainStep = 0.0;
    int gainCountdown = 0, gainRampLength = 960;

    std::array<KWeighting, 4> kFilter; // dry 0, processed 0, dry 1, processed 1
    double dryMs = 0.0, wetMs = 0.0, msCoef = 0.0, matchCoef = 0.0;
    double matchDbValue = 0.0;
    double matchGainFrom = 1.0, matchGainTo = 1.0;
    int matchCounter = 0;
    bool matchFiltersLive = false;

    std::array<tx::TruePeakDetector, 2> truePeak;
};
