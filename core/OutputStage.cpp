/*
 * Builds each block's final output either one sample at a time or, when nothing would change from
 * sample to sample, through two shortcuts. process first starts any new OUTPUT ramp, then takes
 * passSilence for a settled silent block, passSteady when every sample gets the same gains, and
 * otherwise the per-sample loop. All three paths share the loudness correction's state: the
 * K-weighted mean squares, a correction in dB updated on every 32nd sample, and a 32-sample gain
 * ramp between its successive values. The shortcuts move matchCounter and these values on exactly
 * as the loop would, so changing path between blocks leaves no step.
 */
#include "OutputStage.h"

#include <algorithm>
#include <cmath>

void OutputStage::prepare (double sampleRate, double outputGain, bool bypass) noexcept
{
    rate = sampleRate;
    // Per-sample steps: the bypass crossfade spans 10 ms (480 samples at 48 kHz) and the quality
    // fade 5 ms (240 samples).
    bypassStep = 1.0 / (0.01 * rate);
    qualityStep = 1.0 / (0.005 * rate);
    bypassMix = bypass ? 1.0 : 0.0;
    qualityFade = 1.0;

    // At least 1, so the division in process never divides by zero; 960 samples at 48 kHz.
    gainRampLength = std::max (1, (int) std::floor (0.02 * rate));
    gainCurrent = gainTarget = outputGain;
    gainCountdown = 0;
    gainStep = 0.0;

    for (auto& f : kFilter)
        f.prepare (rate);
    // msCoef smooths the mean squares every sample with a 1.5 s time constant. matchCoef smooths
    // the correction with a 0.4 s time constant but is applied once per 32 samples, hence the 32
    // in its exponent.
    msCoef = std::exp (-1.0 / (1.5 * rate));
    matchCoef = std::exp (-32.0 / (0.4 * rate));
    dryMs = wetMs = matchDbValue = 0.0;
    matchGainFrom = matchGainTo = 1.0;
    matchCounter = 0;
    matchFiltersLive = false;

    for (auto& tp : truePeak)
        tp.prepare (rate);
}

double OutputStage::nextOutputGain() noexcept
{
    // Each step adds gainStep, and the last step lands exactly on gainTarget, so rounding in the
    // summed steps never leaves the resting gain slightly off its target.
    if (gainCountdown > 0)
    {
        gainCurrent += gainStep;
        if (--gainCountdown == 0)
            gainCurrent = gainTarget;
    }
    return gainCurrent;
}

// Steps 2a-2d of the loudness correction for one sample.
void OutputStage::updateMatch (int c, const double* dryIn, const double* wetIn, bool active) noexcept
{
    // Read first: the counter is 0 on the first sample of each 32-sample period, and
    // nextMatchGains moves it on later.
    const bool updateSample = matchCounter == 0;

    if (! active)
    {
        // Marked idle so that the next active sample clears the filters and no history from before
        // the pause enters the mean squares.
        matchFiltersLive = false;
        if (updateSample)
            relaxMatch();
        return;
    }

    if (! matchFiltersLive)
    {
        for (auto& f : kFilter)
            f.clear();
        matchFiltersLive = true;
    }

    double v = 0.0, u = 0.0;
    // Summed over channels, so stereo is measured as one loudness; filters 2ch and 2ch+1 keep each
    // channel's dry and processed history apart.
    for (int ch = 0; ch < c; ++ch)
    {
        const double d = kFilter[(size_t) (2 * ch)].process (dryIn[ch]);
        const double w = kFilter[(size_t) (2 * ch + 1)].process (wetIn[ch]);
        v += d * d;
        u += w * w;
    }
    // One-pole smoothing: v + (ms - v) * coef is coef * ms + (1 - coef) * v.
    dryMs = v + (dryMs - v) * msCoef;
    wetMs = u + (wetMs - u) * msCoef;

    if (updateSample)
        followMatch();
}

void OutputStage::relaxMatch() noexcept
{
    // Decays towards 0 dB and snaps to exactly zero below 1e-4 dB, because steadyFor needs an
    // exact zero.
    matchDbValue *= matchCoef;
    if (std::abs (matchDbValue) < 1e-4)
        matchDbValue = 0.0;
}

void OutputStage::followMatch() noexcept
{
    // When either side has too little signal, the ratio means nothing and the correction holds its
    // value.
    if (dryMs > 1e-8 && wetMs > 1e-12)
    {
        // The target is limited to ±12 dB. A dry mean square four times the processed one gives 10
        // * log10 (4), about +6.02 dB of boost.
        const double t = std::clamp (10.0 * std::log10 (dryMs / wetMs), -12.0, 12.0);
        matchDbValue = t + (matchDbValue - t) * matchCoef;
        if (t == 0.0 && std::abs (matchDbValue) < 1e-4)
            matchDbValue = 0.0;
    }
}

void OutputStage::nextMatchGains() noexcept
{
    matchGainFrom = matchGainTo;
    // Exactly 1 at 0 dB rather than a pow result, so that steadyFor's equality tests can be met. A
    // counter of 1 makes this sample step 1 of the 32 ramp steps.
    matchGainTo = matchDbValue == 0.0 ? 1.0 : std::pow (10.0, matchDbValue / 20.0);
    matchCounter = 1;
}

bool OutputStage::settledFor (const Controls& controls) const noexcept
{
    // Filters that are unused, or that hold only zeros, give zeros for zero input, so skipping
    // them changes nothing.
    const bool filtersQuiet = ! controls.matchActive || ! matchFiltersLive
                              || std::all_of (kFilter.begin(), kFilter.end(), [] (const KWeighting& f) { return f.atRest(); });
    return gainCountdown == 0 && ! controls.switchPending && qualityFade == 1.0
           && bypassMix == (controls.bypass ? 1.0 : 0.0) && filtersQuiet;
}

// With zero input the filters at rest give zeros, so each sample's mean
// squares are v + (ms - v) * msCoef with v = 0: ms * msCoef.
void OutputStage::decayMeanSquares (int count) noexcept
{
    for (int k = 0; k < count && (dryMs != 0.0 || wetMs != 0.0); ++k)
    {
        dryMs *= msCoef;
        wetMs *= msCoef;
    }
}

bool OutputStage::steadyFor (const Controls& controls) const noexcept
{
    return ! controls.matchActive && matchDbValue == 0.0 && matchGainFrom == 1.0 && matchGainTo == 1.0
           && gainCountdown == 0 && ! controls.switchPending && qualityFade == 1.0
           && bypassMix == (controls.bypass ? 1.0 : 0.0);
}

void OutputStage::copyDry (double* const* block, int c, int n,
                           const double* const* dry, int dryLength, int dryStart) noexcept
{
    for (int ch = 0; ch < c; ++ch)
    {
        // The aligned dry run may wrap around the ring. With dryLength 1000, dryStart 990 and n
        // 64, 10 samples come from the end of the ring and 54 from its start. n must not exceed
        // dryLength.
        const int first = std::min (n, dryLength - dryStart);
        std::copy_n (dry[ch] + dryStart, first, block[ch]);
        std::copy_n (dry[ch], n - first, block[ch] + first);
    }
}

float OutputStage::readTruePeak (const double* const* block, int c, int n, bool measure) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < c; ++ch)
    {
        if (measure)
            peak = std::max (peak, truePeak[(size_t) ch].process (block[ch], n));
        else
            truePeak[(size_t) ch].follow (block[ch], n);
    }
    return peak;
}

float OutputStage::readSilentTruePeak (int c, int n, bool measure) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < c; ++ch)
    {
        if (measure)
            peak = std::max (peak, truePeak[(size_t) ch].processZeros (n));
        else
            truePeak[(size_t) ch].followZeros (n);
    }
    return peak;
}

// With level match off and resting at 0 dB every update sample leaves the
// correction at exactly 0 dB and both gain end points at 1, so U is exactly 1
// throughout and X = processed * U * G is processed * G.
OutputStage::Result OutputStage::passSteady (double* const* block, int c, int n,
                                             const double* const* dry, int dryLength, int dryStart,
                                             bool measureTruePeak) noexcept
{
    matchFiltersLive = false;
    // An update falls within the block when the counter starts at 0 or passes 32 inside it.
    // Counter 20 with n 64 passes 32 and ends at 84 % 32 = 20, as 64 per-sample steps would leave
    // it.
    const bool updateSample = matchCounter == 0 || matchCounter + n > 32;
    if (updateSample)
        matchDbValue = 0.0;
    matchCounter = (matchCounter + n) % 32;

    if (bypassMix >= 1.0)
    {
        copyDry (block, c, n, dry, dryLength, dryStart);
    }
    else
    {
        // Equal to gainTarget, since steadyFor required gainCountdown to be 0.
        const double G = gainCurrent;
        for (int ch = 0; ch < c; ++ch)
            for (int k = 0; k < n; ++k)
                block[ch][k] *= G;
    }

    Result result;
    result.truePeak = readTruePeak (block, c, n, measureTruePeak);
    return result;
}

OutputStage::Result OutputStage::passSilence (double* const* block, int c, int n,
                                              const double* const* dry, int dryLength, int dryStart,
                                              const Controls& controls) noexcept
{
    const bool matchActive = controls.matchActive;
    if (! matchActive)
        matchFiltersLive = false;
    else if (! matchFiltersLive)
    {
        for (auto& f : kFilter)
            f.clear();
        matchFiltersLive = true;
    }

    // Walks the block in runs: a single sample at each update, otherwise up to the next period
    // boundary. Counter 5 with 100 samples left gives a run of 27.
    for (int k = 0; k < n;)
    {
        if (matchCounter == 0)
        {
            if (matchActive)
            {
                // As in the loop, the update sample's own zero input decays the mean squares
                // before followMatch reads them.
                decayMeanSquares (1);
                followMatch();
            }
            else
            {
                relaxMatch();
            }
            // Moves the gain end points on as well, so a later non-silent block continues the ramp
            // where per-sample processing would have.
            nextMatchGains();
            ++k;
        }
        else
        {
            const int count = std::min (32 - matchCounter, n - k);
            if (matchActive)
                decayMeanSquares (count);
            matchCounter = (matchCounter + count) % 32;
            k += count;
        }
    }

    // Bypassed, the output is the dry signal (zeros of either sign);
    // otherwise it is the processed block's +0 times the gains.
    if (bypassMix >= 1.0)
        copyDry (block, c, n, dry, dryLength, dryStart);

    Result result;
    result.truePeak = readSilentTruePeak (c, n, controls.measureTruePeak);
    return result;
}

OutputStage::Result OutputStage::process (double* const* block, int c, int n,
                                          const double* const* dry, int dryLength, int dryStart,
                                          const Controls& controls) noexcept
{
    Result result;
    c = std::min (c, 2);

    // A new target restarts the ramp from wherever gainCurrent is, even in mid-ramp, and always
    // over gainRampLength samples.
    if (controls.outputGain != gainTarget)
    {
        gainTarget = controls.outputGain;
        gainStep = (gainTarget - gainCurrent) / gainRampLength;
        gainCountdown = gainRampLength;
    }

    // Silence is tested first because it may take a shortcut while level match is active, which
    // steadyFor refuses.
    if (controls.silent && settledFor (controls))
        return passSilence (block, c, n, dry, dryLength, dryStart, controls);
    if (steadyFor (controls))
        return passSteady (block, c, n, dry, dryLength, dryStart, controls.measureTruePeak);

    bool switchPending = controls.switchPending;
    bool switchedThisBlock = false;
    int dryPos = dryStart;

    for (int k = 0; k < n; ++k)
    {
        double dryIn[2] {}, wetIn[2] {};
        for (int ch = 0; ch < c; ++ch)
        {
            dryIn[ch] = dry[ch][dryPos];
            wetIn[ch] = block[ch][k];
        }
        if (++dryPos == dryLength)
            dryPos = 0;

        const bool updateSample = matchCounter == 0;
        updateMatch (c, dryIn, wetIn, controls.matchActive);

        double U;
        if (updateSample)
        {
            nextMatchGains();
            // The first of 32 ramp steps. Step 32 lands on matchGainTo and wraps the counter to 0,
            // so the next sample is again an update sample.
            U = matchGainFrom + (matchGainTo - matchGainFrom) / 32.0;
        }
        else
        {
            const int step = matchCounter + 1;
            matchCounter = step % 32;
            U = matchGainFrom + (matchGainTo - matchGainFrom) * step / 32.0;
        }

        const double G = nextOutputGain();
        // Moves one step per sample towards the end for the current bypass state, and reverses at
        // once if the state flips mid-fade.
        bypassMix = std::clamp (bypassMix + (controls.bypass ? bypassStep : -bypassStep), 0.0, 1.0);

        for (int ch = 0; ch < c; ++ch)
        {
            double X;
            if (bypassMix >= 1.0)
            {
                X = dryIn[ch];
            }
            else
            {
                X = wetIn[ch] * U * G;
                if (bypassMix > 0.0)
                    X += bypassMix * (dryIn[ch] - X);
            }
            if (qualityFade < 1.0)
                X *= qualityFade;
            block[ch][k] = X;
        }

        // Each sample is written before the fade steps, so the first sample of a fade-out is at
        // full level. Once the fade reaches 0, switchedThisBlock holds it there for the rest of
        // the block, and later blocks fade back in.
        if (switchPending)
        {
            qualityFade -= qualityStep;
            if (qualityFade <= 0.0)
            {
                qualityFade = 0.0;
                switchPending = false;
                switchedThisBlock = true;
            }
        }
        else if (qualityFade < 1.0 && ! switchedThisBlock)
        {
            // Also fades back in when a pending switch is withdrawn before the fade-out ends.
            qualityFade = std::min (1.0, qualityFade + qualityStep);
        }
    }

    // Only live filters are flushed; idle ones are cleared before they are used again.
    if (matchFiltersLive)
        for (auto& f : kFilter)
            f.flushTiny();

    result.truePeak = readTruePeak (block, c, n, controls.measureTruePeak);
    result.switchNow = switchedThisBlock;
    return result;
}
