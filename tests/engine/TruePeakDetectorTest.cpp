#include "TruePeakDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

double toDb(double x) { return 20.0 * std::log10(x); }

// Samples the detector needs before every history holds only new input.
int settleSamples(const tx::TruePeakDetector& d) { return d.taps() + tx::TruePeakDetector::kShortTaps; }

float sine(double freq, double phase, double rate, int n)
{
    return (float) std::sin(2.0 * kPi * freq / rate * n + phase);
}

// ---------------------------------------------------------------------------
// Stage choice from the rate; one detector re-prepared through all rows, so
// each row also checks that a new rate rebuilds the stages.

struct StageCase
{
    double rate;
    int taps;
    int phases;
    bool longOn;
};

constexpr StageCase kStageCases[] = {
    { 44100.0, 256, 4, true },
    { 192000.0, 64, 2, false },
    { 48000.0, 256, 4, true },
    { 50000.0, 256, 4, true },
    { 50001.0, 64, 4, true },
    { 96000.0, 64, 4, true },
    { 100000.0, 64, 4, true },
    { 100001.0, 64, 2, false },
    { 44100.0, 256, 4, true },
};

TEST(TruePeakDetector, StagesFollowTheRate)
{
    tx::TruePeakDetector d;
    for (const auto& c : kStageCases)
    {
        SCOPED_TRACE(c.rate);
        d.prepare(c.rate);
        EXPECT_EQ(d.taps(), c.taps);
        EXPECT_EQ(d.phases(), c.phases);
        EXPECT_EQ(d.longStageOn(), c.longOn);
    }
}

// Every interpolating filter passes a constant unchanged: its taps sum to 1.
// (The readings cannot show this: the uninterpolated values of a constant
// already hold the maximum.)
TEST(TruePeakDetector, InterpolatorsHaveUnityDcGain)
{
    tx::TruePeakDetector d;
    for (const double rate : kRates)
    {
        SCOPED_TRACE(rate);
        d.prepare(rate);
        const auto& longTaps = d.longCoefficients();
        if (d.longStageOn())
        {
            EXPECT_NEAR(std::accumulate(longTaps.begin(), longTaps.begin() + d.taps(), 0.0), 1.0, 1e-6);
        }
        for (int p = 1; p < d.phases(); ++p)
        {
            const auto& shortTaps = d.shortCoefficients(p);
            EXPECT_NEAR(std::accumulate(shortTaps.begin(), shortTaps.end(), 0.0), 1.0, 1e-6) << "phase " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// Signals whose true peak is known exactly, at every rate. The reading is the
// largest result after the histories have filled.

struct SignalCase
{
    const char* name;
    std::function<float(int n, double rate)> signal;
    float truePeak;
    float tolerance;
};

const SignalCase kSignalCases[] = {
    // Nothing anywhere: every interpolated value is an exact zero.
    { "silence", [](int, double) { return 0.0f; }, 0.0f, 0.0f },
    // A constant reads itself: no stage adds gain.
    { "dc", [](int, double) { return 0.5f; }, 0.5f, 1e-4f },
    // Band-limited reconstruction of a unit impulse peaks at the sample itself.
    { "impulse", [](int n, double) { return n == 2000 ? 1.0f : 0.0f; }, 1.0f, 1e-4f },
    // Samples at +-0.707 only; the waveform peaks at 1 halfway between them.
    // Within 0.1 dB: 10^(-0.1/20) = 1 - 0.0114, the tighter side.
    { "quarterRateSine", [](int n, double rate) { return sine(0.25 * rate, 0.25 * kPi, rate, n); }, 1.0f, 0.0114f },
    // Crest a quarter sample after an input sample: on the 8x grid, but midway
    // between two values at 2x, where the nearest ones read cos(pi/8) = -0.69 dB
    // and only the parabola brings the reading back within 0.1 dB.
    { "quarterRateSineOffGrid", [](int n, double rate) { return sine(0.25 * rate, 0.375 * kPi, rate, n); }, 1.0f, 0.0114f },
};

TEST(TruePeakDetector, ReadsKnownTruePeaks)
{
    for (const double rate : kRates)
        for (const auto& c : kSignalCases)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            tx::TruePeakDetector d;
            d.prepare(rate);
            const int settle = settleSamples(d);
            float reading = 0.0f;
            for (int n = 0; n < 4000; ++n)
            {
                const float r = d.process(c.signal(n, rate));
                if (n >= settle)
                    reading = std::max(reading, r);
            }
            if (c.tolerance == 0.0f)
            {
                EXPECT_EQ(reading, c.truePeak);
            }
            else
            {
                EXPECT_NEAR(reading, c.truePeak, c.tolerance);
            }
        }
}

// prepare() forgets the previous signal: silence right after reads exactly 0.
TEST(TruePeakDetector, PrepareClearsAllState)
{
    for (const double rate : kRates)
    {
        SCOPED_TRACE(rate);
        tx::TruePeakDetector d;
        d.prepare(rate);
        for (int n = 0; n < 1000; ++n)
            d.process(sine(997.0, 0.3, rate, n));
        d.prepare(rate);
        for (int n = 0; n < 100; ++n)
            ASSERT_EQ(d.process(0.0f), 0.0f) << "sample " << n;
    }
}

// The caller never feeds non-finite values; a stray NaN must not crash and is
// gone once it has passed the histories, after which readings are exact again.
TEST(TruePeakDetector, RecoversAfterNaN)
{
    for (const double rate : kRates)
    {
        SCOPED_TRACE(rate);
        tx::TruePeakDetector d;
        d.prepare(rate);
        for (int n = 0; n < 500; ++n)
            d.process(sine(1000.0, 0.0, rate, n));
        d.process(std::numeric_limits<float>::quiet_NaN());
        for (int n = 0; n < settleSamples(d); ++n)
            d.process(0.0f);
        for (int n = 0; n < 100; ++n)
            ASSERT_EQ(d.process(0.0f), 0.0f) << "sample " << n;
        float reading = 0.0f;
        for (int n = 0; n < 1000; ++n)
        {
            const float r = d.process(sine(0.25 * rate, 0.25 * kPi, rate, n));
            if (n >= settleSamples(d))
                reading = std::max(reading, r);
        }
        EXPECT_NEAR(reading, 1.0f, 0.0114f);
    }
}

// ---------------------------------------------------------------------------
// Accuracy sweep: unit sines (true peak 1, 0 dBTP) from 20 Hz to fMax at
// several phases. Every single period of the steady part must read the true
// peak within [under, over] dB, which is stricter than the maximum over the
// whole run (the grid drifts along an incommensurate sine and would let even a
// plain sample-peak meter come close).
//
// With P interpolated values per input sample, the nearest value lies at most
// 1/(2P) input samples from the crest, so without refinement the reading is at
// least cos(pi f / (P fs)) of the true peak. At 8x and f = 0.45 fs that is
// -0.14 dB, well inside the +-0.5 dB asked of a true-peak meter; the 64-tap
// half-sample stage used above 50 kHz still separates 0.45 fs from its image
// at 0.55 fs (its Hann main lobe is +-2/64 of fs wide). Above 100 kHz
// only 2x remains: at 0.45 fs the same bound is cos(0.225 pi) = -2.38 dB (a
// parabola over 4.4 points per period does not recover it for every phase), so
// that sweep allows -2.5 dB; up to 20 kHz (0.104 fs) it is -0.12 dB and the
// +-0.5 dB requirement holds there too. The upper limit stays +0.5 dB: the
// passband ripple of the windowed sincs is far below that.

struct SweepCase
{
    double rate;
    double fMax;
    double underDb;
    double overDb;
};

constexpr SweepCase kSweepCases[] = {
    { 44100.0, 0.45 * 44100.0, -0.5, 0.5 },
    { 48000.0, 0.45 * 48000.0, -0.5, 0.5 },
    { 96000.0, 0.45 * 96000.0, -0.5, 0.5 },
    { 192000.0, 20000.0, -0.5, 0.5 },
    { 192000.0, 0.45 * 192000.0, -2.5, 0.5 },
};

TEST(TruePeakDetector, SineSweepReadsTruePeakEveryPeriod)
{
    constexpr int kFrequencies = 40;
    constexpr double kPhases[] = { 0.0, 0.25 * kPi, 0.5 * kPi, 0.75 * kPi, 1.3 };

    for (const auto& c : kSweepCases)
    {
        SCOPED_TRACE(c.rate);
        double lowDb = 0.0, lowFreq = 0.0, highDb = 0.0, highFreq = 0.0;
        for (int i = 0; i < kFrequencies; ++i)
        {
            const double freq = 20.0 * std::pow(c.fMax / 20.0, (double) i / (kFrequencies - 1));
            const int period = (int) std::ceil(c.rate / freq);
            const int periods = std::max(4, 2000 / period);
            for (const double phase : kPhases)
            {
                tx::TruePeakDetector d;
                d.prepare(c.rate);
                int n = 0;
                for (; n < settleSamples(d); ++n)
                    d.process(sine(freq, phase, c.rate, n));
                for (int p = 0; p < periods; ++p)
                {
                    float reading = 0.0f;
                    for (int k = 0; k < period; ++k, ++n)
                        reading = std::max(reading, d.process(sine(freq, phase, c.rate, n)));
                    const double errorDb = toDb(reading);
                    if (errorDb < lowDb)
                        lowDb = errorDb, lowFreq = freq;
                    if (errorDb > highDb)
                        highDb = errorDb, highFreq = freq;
                }
            }
        }
        EXPECT_GE(lowDb, c.underDb) << "at " << lowFreq << " Hz";
        EXPECT_LE(highDb, c.overDb) << "at " << highFreq << " Hz";

        const bool lowWorse = -lowDb > highDb;
        const double worstDb = lowWorse ? lowDb : highDb;
        const double worstFreq = lowWorse ? lowFreq : highFreq;
        const std::string key = "worstErrorDb_" + std::to_string((int) c.rate) + "_upTo_" + std::to_string((int) c.fMax);
        ::testing::Test::RecordProperty(key, std::to_string(worstDb) + " dB at " + std::to_string(worstFreq) + " Hz");
        std::cout << "[ sweep    ] rate " << c.rate << " Hz, sines up to " << c.fMax << " Hz: worst error " << worstDb
                  << " dB at " << worstFreq << " Hz (range " << lowDb << " .. " << highDb << " dB)\n";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Block processing against a plain reference: the stages written out sample
// by sample, every interpolated value and every local maximum's parabola
// taken. The detector filters a run at a time and refines only maxima that
// could raise the reading; per block the readings must agree to rounding.

namespace
{

class ReferenceTruePeak
{
public:
    // pairedLongSum: the half-sample value summed as the block kernels sum
    // it, tap pairs (m, taps - 1 - m) added first, so every interpolated
    // value has the detector's very bits; otherwise tap by tap.
    explicit ReferenceTruePeak(const tx::TruePeakDetector& d, bool pairedLongSum = false)
        : taps(d.taps()), phases(d.phases()), longOn(d.longStageOn()), paired(pairedLongSum)
    {
        for (int m = 0; m < taps; ++m)
            longCoef.push_back(d.longCoefficients()[(size_t) m]);
        for (int p = 1; p < phases; ++p)
            shortCoef.emplace_back(d.shortCoefficients(p).begin(), d.shortCoefficients(p).end());
        longHist.assign((size_t) taps, 0.0f);
        shortHist.assign(16, 0.0f);
    }

    float process(float x)
    {
        if (!longOn)
            return shortStage(x);
        longHist.erase(longHist.begin());
        longHist.push_back(x);
        float h = 0.0f;
        if (paired)
            for (int m = 0; m < taps / 2; ++m)
                h = h + longCoef[(size_t) m] * (longHist[(size_t) m] + longHist[(size_t) (taps - 1 - m)]);
        else
            for (int m = 0; m < taps; ++m)
                h += longCoef[(size_t) m] * longHist[(size_t) m];
        const float first = shortStage(longHist[(size_t) (taps / 2 - 1)]);
        return std::max(first, shortStage(h));
    }

private:
    float shortStage(float v)
    {
        shortHist.erase(shortHist.begin());
        shortHist.push_back(v);
        float result = peak(shortHist[7]);
        for (const auto& c : shortCoef)
        {
            float z = 0.0f;
            for (int k = 0; k < 16; ++k)
                z += c[(size_t) k] * shortHist[(size_t) k];
            result = std::max(result, peak(z));
        }
        return result;
    }

    float peak(float z)
    {
        float result = std::abs(z);
        if (std::abs(y1) >= std::abs(y2) && std::abs(y1) >= result && y2 - 2.0f * y1 + z != 0.0f)
            result = std::max(result, std::abs(y1 - (z - y2) * (z - y2) / (8.0f * (y2 - 2.0f * y1 + z))));
        y2 = y1;
        y1 = z;
        return result;
    }

    int taps, phases;
    bool longOn, paired;
    std::vector<float> longCoef, longHist, shortHist;
    std::vector<std::vector<float>> shortCoef;
    float y1 = 0.0f, y2 = 0.0f;
};

// Loud, dense material: three tones, noise and hard-clipped bursts, whose
// crests fall anywhere between samples.
std::vector<float> material(double rate, int n)
{
    std::vector<float> x((size_t) n);
    std::uint32_t seed = 12345;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (seed >> 8) / 16777216.0 - 0.5;
        double v = 0.4 * std::sin(2 * kPi * 97.0 / rate * i) + 0.3 * std::sin(2 * kPi * 1234.5 / rate * i + 1.0)
                 + 0.2 * std::sin(2 * kPi * 0.41 * rate / rate * i) + 0.1 * noise;
        if ((i / 3000) % 2 == 1)
            v = std::clamp(3.0 * v, -0.9, 0.9);
        x[(size_t) i] = (float) v;
    }
    return x;
}

} // namespace

TEST(TruePeakDetector, BlocksReadAsTheSampleBySampleReference)
{
    constexpr int kBlockSizes[] = { 1, 7, 64, 65, 512, 1000 };
    for (const double rate : kRates)
        for (const int block : kBlockSizes)
        {
            SCOPED_TRACE("rate " + std::to_string(rate) + ", block " + std::to_string(block));
            tx::TruePeakDetector d;
            d.prepare(rate);
            ReferenceTruePeak reference(d);
            const auto x = material(rate, 12000);
            for (int start = 0; start + block <= (int) x.size(); start += block)
            {
                float expected = 0.0f;
                for (int i = start; i < start + block; ++i)
                    expected = std::max(expected, reference.process(x[(size_t) i]));
                const float reading = d.process(x.data() + start, block);
                ASSERT_NEAR(reading, expected, 2e-6f * expected) << "block at " << start;
            }
        }
}

namespace
{

// Material made to probe the shortcuts the detector takes, each with crests
// far between samples: the long stage's worst case (every sample at the
// same magnitude with the sign of the tap it meets, so one half-sample
// value sums every tap's magnitude) and the short stage's, the same pattern
// at other levels after silence and quiet noise, quarter-rate sines whose
// crest drifts across the grid, full-scale square waves, alternating
// impulses, and noise whose level jumps over 120 dB.
std::vector<float> probingMaterial(const tx::TruePeakDetector& d, int kind, int n)
{
    std::vector<float> x((size_t) n, 0.0f);
    std::uint32_t seed = 777u + (std::uint32_t) kind;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((seed >> 8) / 16777216.0 - 0.5);
    };
    const auto sign = [](float c) { return c < 0.0f ? -1.0f : 1.0f; };
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        switch (kind)
        {
            case 0: // worst cases of the long and of the short stage, in turn
            {
                const int segment = i / 700, k = i % 700;
                const float level = (segment % 3 == 0) ? 0.9f : (segment % 3 == 1 ? 0.25f : 1e-3f);
                if (d.longStageOn() && segment % 2 == 0 && k < d.taps())
                    v = level * sign(d.longCoefficients()[(size_t) k]);
                else if (k < tx::TruePeakDetector::kShortTaps)
                    v = level * sign(d.shortCoefficients(1 + segment % (d.phases() - 1))[(size_t) k]);
                else if (k > 400)
                    v = 0.01f * level * noise();
                break;
            }
            case 1: // quarter-rate sine, crest drifting across the grid
                v = (float) (0.8 * std::sin(0.5 * kPi * i + 0.0013 * i * i / n));
                break;
            case 2: // full-scale square waves of several periods
                v = ((i / (3 + (i / 1500) % 7)) % 2 == 0) ? 1.0f : -1.0f;
                break;
            case 3: // alternating impulses between stretches of silence
                v = (i % 97 == 0) ? ((i / 97) % 2 == 0 ? 1.0f : -0.7f) : 0.0f;
                break;
            default: // noise jumping between levels from 1e-6 to 1
                v = (float) std::pow(10.0, -6.0 * (double) ((i / 450) % 5) / 4.0) * 2.0f * noise();
                break;
        }
        x[(size_t) i] = v;
    }
    return x;
}

} // namespace

// The detector skips the parabola of a local maximum that cannot raise the
// reading. Against a reference that computes every value with the same bits
// and takes every local maximum's parabola, each block's reading must be the
// same bits, on material with crests far between samples.
TEST(TruePeakDetector, BlocksReadExactlyAsEveryValueAndParabola)
{
    constexpr int kBlockSizes[] = { 1, 7, 64, 65, 512, 1000 };
    for (const double rate : kRates)
        for (int kind = 0; kind < 6; ++kind)
            for (const int block : kBlockSizes)
            {
                SCOPED_TRACE("rate " + std::to_string(rate) + ", material " + std::to_string(kind) + ", block "
                             + std::to_string(block));
                tx::TruePeakDetector d;
                d.prepare(rate);
                ReferenceTruePeak reference(d, true);
                const auto x = kind == 5 ? material(rate, 9000) : probingMaterial(d, kind, 9000);
                for (int start = 0; start + block <= (int) x.size(); start += block)
                {
                    float expected = 0.0f;
                    for (int i = start; i < start + block; ++i)
                        expected = std::max(expected, reference.process(x[(size_t) i]));
                    ASSERT_EQ(d.process(x.data() + start, block), expected) << "block at " << start;
                }
            }
}

// The interpolators run with the widest instruction set the processor has;
// the baseline ones must give the very same bits (on a machine without a
// wider set both are the baseline).
TEST(TruePeakDetector, InstructionSetsGiveTheSameBits)
{
    for (const double rate : kRates)
    {
        SCOPED_TRACE(rate);
        tx::TruePeakDetector wide, baseline;
        wide.prepare(rate, tx::simd::available());
        baseline.prepare(rate, tx::simd::Level::baseline);
        const auto x = material(rate, 8000);
        for (int start = 0; start + 100 <= (int) x.size(); start += 100)
            ASSERT_EQ(wide.process(x.data() + start, 100), baseline.process(x.data() + start, 100)) << start;
    }
}

// The half-sample interpolator's taps are mirror images; the detector sums
// the two halves' inputs before multiplying and relies on it.
TEST(TruePeakDetector, LongStageIsSymmetric)
{
    tx::TruePeakDetector d;
    for (const double rate : { 48000.0, 96000.0 })
    {
        d.prepare(rate);
        for (int m = 0; m < d.taps(); ++m)
            ASSERT_EQ(d.longCoefficients()[(size_t) m], d.longCoefficients()[(size_t) (d.taps() - 1 - m)]) << m;
    }
}

// After a long enough silence every history holds zeros, so the detector
// skips the filtering of further silence; it must then read a new signal
// exactly as a freshly prepared one does, at every rate's stages and
// whichever way the blocks are cut.
TEST(TruePeakDetector, LongSilenceLeavesItAsFresh)
{
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
        for (const int block : { 1, 37, 512 })
        {
            tx::TruePeakDetector used, fresh;
            used.prepare(rate);
            fresh.prepare(rate);
            std::vector<float> loud(3000), quiet(5000, 0.0f), signal(2000);
            for (std::size_t i = 0; i < loud.size(); ++i)
                loud[i] = 0.9f * std::sin(0.37f * (float) i);
            for (std::size_t i = 0; i < signal.size(); ++i)
                signal[i] = 0.5f * std::sin(1.9f * (float) i + 0.2f);
            used.process(loud.data(), (int) loud.size());
            float silentReading = 0.0f;
            for (std::size_t i = 0; i < quiet.size(); i += (std::size_t) block)
            {
                const float r = used.process(quiet.data() + i, std::min(block, (int) (quiet.size() - i)));
                if (i >= 2000)
                    silentReading = std::max(silentReading, r);
            }
            EXPECT_EQ(silentReading, 0.0f);
            for (std::size_t i = 0; i < signal.size(); i += (std::size_t) block)
            {
                const int n = std::min(block, (int) (signal.size() - i));
                ASSERT_EQ(used.process(signal.data() + i, n), fresh.process(signal.data() + i, n))
                    << "rate " << rate << " block " << block << " sample " << i;
            }
        }
}

// processZeros(n) is process() on n zero samples: the readings while the
// histories still ring after a signal, and the readings of a signal after.
TEST(TruePeakDetector, ZerosReadAsZeroSamples)
{
    for (const double rate : { 48000.0, 192000.0 })
        for (const int block : { 1, 37, 512 })
        {
            tx::TruePeakDetector byZeros, bySamples;
            byZeros.prepare(rate);
            bySamples.prepare(rate);
            std::vector<float> loud(700), zeros((std::size_t) block, 0.0f);
            for (std::size_t i = 0; i < loud.size(); ++i)
                loud[i] = 0.9f * std::sin(0.37f * (float) i);
            for (int round = 0; round < 2; ++round)
            {
                ASSERT_EQ(byZeros.process(loud.data(), (int) loud.size()), bySamples.process(loud.data(), (int) loud.size()));
                bool rang = false;
                for (int i = 0; i < 600; i += block)
                {
                    const float r = byZeros.processZeros(block);
                    ASSERT_EQ(r, bySamples.process(zeros.data(), block)) << "rate " << rate << " block " << block << " sample " << i;
                    rang = rang || r > 0.0f;
                }
                EXPECT_TRUE(rang) << "the histories rang after the signal";
            }
        }
}

// ---------------------------------------------------------------------------
// Following without measuring: once measuring again, every reading has the
// bits of a detector that measured all along, whatever came while following
// (fewer samples than the histories hold or more, zeros, right after
// prepare) and however long.

namespace
{

// One block of a schedule: how many samples, whether the detector under
// test measures it, and whether it is silent (then given as zeros).
struct Step
{
    int length;
    bool measured;
    bool zeros;
};

struct FollowCase
{
    const char* name;
    std::vector<Step> steps;
};

const FollowCase kFollowCases[] = {
    { "followed from prepare on", { { 100, false, false }, { 512, true, false }, { 64, true, false } } },
    { "a short stretch followed", { { 700, true, false }, { 37, false, false }, { 300, true, false } } },
    { "a long stretch followed", { { 300, true, false }, { 2000, false, false }, { 5, true, false }, { 900, true, false } } },
    { "followed in many short blocks", { { 400, true, false }, { 7, false, false }, { 13, false, false },
                                         { 1, false, false }, { 64, false, false }, { 256, true, false } } },
    { "zeros followed after sound", { { 600, true, false }, { 40, false, true }, { 600, true, false } } },
    { "long silence followed, then sound", { { 600, true, false }, { 1500, false, true }, { 3, true, false },
                                             { 500, true, false } } },
    { "silence measured after following", { { 600, true, false }, { 200, false, false }, { 800, true, true },
                                            { 300, true, false } } },
};

TEST(TruePeakDetector, ReadingsAfterFollowingAreThoseOfMeasuringAllAlong)
{
    for (const double rate : kRates)
        for (const auto& c : kFollowCases)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.name);
            tx::TruePeakDetector all, some;
            all.prepare(rate);
            some.prepare(rate);
            std::mt19937 rng(7);
            std::normal_distribution<double> noise(0.0, 0.3);
            long n = 0;
            for (std::size_t s = 0; s < c.steps.size(); ++s)
            {
                const Step& step = c.steps[s];
                std::vector<double> x((std::size_t) step.length, 0.0);
                for (double& v : x)
                {
                    if (!step.zeros)
                        v = noise(rng) + 0.5 * std::sin(0.7 * (double) n++);
                }
                const float reading = step.zeros ? all.processZeros(step.length) : all.process(x.data(), step.length);
                if (!step.measured)
                {
                    if (step.zeros)
                        some.followZeros(step.length);
                    else
                        some.follow(x.data(), step.length);
                    continue;
                }
                const float other = step.zeros ? some.processZeros(step.length) : some.process(x.data(), step.length);
                ASSERT_EQ(other, reading) << "step " << s;
                ASSERT_TRUE(step.zeros || reading > 0.0f) << "step " << s;
            }
        }
}

} // namespace
