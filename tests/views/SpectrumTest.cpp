#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kSize = Spectrum::kSizes[Spectrum::kSizeIndex];
constexpr int kHop = kSize / 4;
constexpr int kQueueSize = 32768;

using Points = std::vector<juce::Point<float>>;

std::vector<float> sine (double hz, double rate, int count, double amplitude = 1.0)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * kPi * hz * i / rate));
    return x;
}

std::vector<float> noise (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) count);
    for (auto& v : x)
        v = uniform (rng);
    return x;
}

void push (Spectrum& s, const std::vector<float>& x) { s.push (x.data(), (int) x.size()); }

void pushSilence (Spectrum& s, int count) { push (s, std::vector<float> ((size_t) count, 0.0f)); }

Points pointsOf (const Spectrum& s)
{
    Points points;
    points.reserve (SpectrumBins::kCount);
    s.readPoints (points);
    return points;
}

// 4.5 dB per octave, 0 dB at 1 kHz.
double tiltAt (double hz) { return 4.5 * std::log2 (hz / 1000.0); }

// Index of the display bin whose centre is nearest to hz.
int nearestBin (double hz) { return (int) std::lround (24.0 * std::log2 (hz / SpectrumBins::kLowestHz)); }

juce::Point<float> loudest (const Points& points)
{
    return *std::max_element (points.begin(), points.end(), [] (auto& a, auto& b) { return a.y < b.y; });
}

// Writes into the processor's spectrum queue as its audio thread does: as
// much as fits, in up to two contiguous pieces.
void writeToQueue (TolvexAudioProcessor& p, const float* x, int count)
{
    const auto scope = p.spectrumFifo.write (count);
    std::copy (x, x + scope.blockSize1, p.spectrumData.begin() + scope.startIndex1);
    std::copy (x + scope.blockSize1, x + scope.blockSize1 + scope.blockSize2, p.spectrumData.begin() + scope.startIndex2);
}

// Moves both queue positions on by count without any data, so that the next
// write starts there.
void advanceQueue (TolvexAudioProcessor& p, int count)
{
    p.spectrumFifo.write (count);
    p.spectrumFifo.read (count);
}

TEST (SpectrumBins, CentresAre24thOctavesFrom20HzTo20kHz)
{
    const SpectrumBins bins;
    for (int i = 0; i < SpectrumBins::kCount; ++i)
        EXPECT_NEAR (bins.centre (i), 20.0 * std::pow (2.0, i / 24.0), 1e-9 * bins.centre (i)) << i;
    EXPECT_EQ (bins.centre (0), 20.0);
    EXPECT_LT (bins.centre (SpectrumBins::kCount - 1), 20000.0);
    EXPECT_GT (bins.centre (SpectrumBins::kCount - 1) * std::pow (2.0, 1.0 / 24.0), 20000.0);
}

TEST (Spectrum, SilenceReadsTheFloorPlusTheTiltInEveryBin)
{
    Spectrum s;
    pushSilence (s, 3 * kSize);
    const auto points = pointsOf (s);
    ASSERT_EQ (points.size(), (size_t) SpectrumBins::kCount);
    for (int i = 0; i < SpectrumBins::kCount; ++i)
    {
        EXPECT_EQ (s.bins().value (i), -200.0);
        EXPECT_NEAR (points[(size_t) i].y, -200.0 + tiltAt (points[(size_t) i].x), 1e-4) << points[(size_t) i].x << " Hz";
    }
}

// Full-scale sines read 0 dB plus the tilt at their frequency, in the display
// bin of that frequency or its neighbour.
struct SineCase
{
    const char* name;
    double rate;
    double hz;
    double expectedDb;
};

class SpectrumSine : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (SpectrumSine, ReadsZeroDbPlusTheTilt)
{
    const auto& c = GetParam();
    Spectrum s;
    s.setSampleRate (c.rate);
    push (s, sine (c.hz, c.rate, 3 * kSize));
    const auto points = pointsOf (s);
    const auto peak = loudest (points);
    EXPECT_NEAR (peak.y, c.expectedDb, 1.0) << peak.x << " Hz";
    EXPECT_LE (std::abs (std::log2 (peak.x / c.hz)), 1.0 / 24.0) << peak.x << " Hz";
    EXPECT_NEAR (points[(size_t) nearestBin (c.hz)].y, c.expectedDb, 3.0);
}

INSTANTIATE_TEST_SUITE_P (
    Table, SpectrumSine,
    ::testing::Values (SineCase { "OneKilohertzAt48k", 48000.0, 1000.0, 0.0 },
                       SineCase { "EightKilohertzAt48k", 48000.0, 8000.0, 13.5 },
                       SineCase { "SixteenKilohertzAt48k", 48000.0, 16000.0, 18.0 },
                       SineCase { "OneHundredTwentyFiveHertzAt48k", 48000.0, 125.0, -13.5 },
                       SineCase { "OneKilohertzAt44k1", 44100.0, 1000.0, 0.0 },
                       SineCase { "EightKilohertzAt96k", 96000.0, 8000.0, 13.5 }),
    [] (const auto& row) { return std::string (row.param.name); });

// The window's side lobes: a sine halfway between two FFT bins leaves nothing
// above −90 dB five bins or more away.
TEST (Spectrum, SineBetweenFftBinsLeaksNothingFiveBinsAway)
{
    Spectrum s;
    const double position = 200.5;
    push (s, sine (position * kRate / kSize, kRate, 2 * kSize));
    const auto& m = s.magnitudes();
    for (int k = 1; k < kSize / 2; ++k)
        if (std::abs (k - position) >= 5.0)
        {
            EXPECT_LT (m[(size_t) k], -90.0) << "FFT bin " << k;
        }
    EXPECT_GT (m[200], -1.0);
    EXPECT_GT (m[201], -1.0);
}

// Magnitudes in a straight line over the FFT bins (rising or falling) show
// which rule each display bin follows: below about 406 Hz at 48 kHz (in
// proportion at other rates) the line read at the bin's centre, clamped to
// FFT bin 1; above, the loudest FFT bin between its edges.
struct RuleCase
{
    const char* name;
    double rate;
    double slope; // dB per FFT bin, exact in binary, keeping every bin above the floor
};

class SpectrumBinRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P (SpectrumBinRule, InterpolatesNarrowBinsAndTakesTheMaximumOfWideOnes)
{
    const auto& c = GetParam();
    const int half = kSize / 2;
    std::vector<double> magnitudes ((size_t) half);
    for (int k = 0; k < half; ++k)
        magnitudes[(size_t) k] = c.slope * k;
    ASSERT_GT (magnitudes.back(), SpectrumBins::kFloorDb);

    SpectrumBins bins;
    bins.reset (c.rate, kSize);
    bins.update (magnitudes.data(), 0.0);

    const double fftBinHz = c.rate / kSize;
    const double boundaryHz = 406.0 * c.rate / kRate;
    int interpolated = 0, spanning = 0;
    for (int i = 0; i < SpectrumBins::kCount; ++i)
    {
        const double centre = bins.centre (i);
        if (centre < boundaryHz * 0.99)
        {
            EXPECT_NEAR (bins.value (i), c.slope * std::max (centre / fftBinHz, 1.0), 1e-9) << centre << " Hz";
            ++interpolated;
        }
        else if (centre > boundaryHz * 1.01)
        {
            const double top = std::min (std::floor (centre * std::pow (2.0, 1.0 / 48) / fftBinHz), half - 1.0);
            const double bottom = std::clamp (std::ceil (centre * std::pow (2.0, -1.0 / 48) / fftBinHz), 1.0, half - 1.0);
            EXPECT_EQ (bins.value (i), c.slope * (c.slope > 0 ? top : bottom)) << centre << " Hz";
            ++spanning;
        }
    }
    EXPECT_GT (interpolated, 0);
    EXPECT_GT (spanning, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Table, SpectrumBinRule,
    ::testing::Values (RuleCase { "RisingAt48k", 48000.0, 0.0625 },
                       RuleCase { "FallingAt48k", 48000.0, -0.0625 },
                       RuleCase { "RisingAt44k1", 44100.0, 0.0625 },
                       RuleCase { "FallingAt96k", 96000.0, -0.0625 },
                       RuleCase { "RisingAt22k05", 22050.0, 0.0625 }),
    [] (const auto& row) { return std::string (row.param.name); });

// A sine on FFT bin 10 (117 Hz at 48 kHz): the display bins whose centres lie
// between FFT bins 10 and 11 slide from one level to the other. Taking the
// maximum of the FFT bins they touch would give them all the same level.
TEST (Spectrum, NarrowBinsSlideBetweenNeighbouringFftBins)
{
    Spectrum s;
    const double fftBinHz = kRate / kSize;
    push (s, sine (10 * fftBinHz, kRate, 2 * kSize));
    const auto& m = s.magnitudes();

    std::vector<double> between;
    for (int i = 0; i < SpectrumBins::kCount; ++i)
        if (s.bins().centre (i) > 10 * fftBinHz && s.bins().centre (i) < 11 * fftBinHz)
            between.push_back (s.bins().value (i));
    ASSERT_GE (between.size(), 2u);
    for (size_t i = 0; i < between.size(); ++i)
    {
        EXPECT_LT (between[i], m[10]);
        EXPECT_GT (between[i], m[11]);
        if (i > 0)
        {
            EXPECT_LT (between[i], between[i - 1]);
        }
    }
}

// A sine between FFT bins 682 and 683 (about 8 kHz at 48 kHz), far from the
// centre of the display bin that spans it: that bin reads its loudest FFT bin;
// the level at its centre would be below −90 dB.
TEST (Spectrum, WideBinsReadTheirLoudestFftBin)
{
    Spectrum s;
    const double fftBinHz = kRate / kSize;
    const double hz = 682.5 * fftBinHz;
    push (s, sine (hz, kRate, 2 * kSize));
    const auto& m = s.magnitudes();

    const int spanning = nearestBin (hz);
    const double centre = s.bins().centre (spanning);
    ASSERT_GE (hz, centre * std::pow (2.0, -1.0 / 48));
    ASSERT_LT (hz, centre * std::pow (2.0, 1.0 / 48));
    const int atCentre = (int) (centre / fftBinHz);
    ASSERT_GE (std::abs (atCentre - 682), 5);
    EXPECT_LT (m[(size_t) atCentre], -90.0);
    const double level = s.bins().value (spanning);
    EXPECT_EQ (level, std::max (m[682], m[683]));
    EXPECT_GT (level, -1.0);
}

// After the signal stops, the bin reading 0 dB reaches −90 dB 3.75 s later
// (24 dB/s), or at most one window more while the sine leaves the frame.
TEST (Spectrum, ABinAtZeroDbFallsToMinus90DbIn3point75Seconds)
{
    Spectrum s;
    const double hz = 85 * kRate / kSize; // on an FFT bin, inside display bin 135
    push (s, sine (hz, kRate, 2 * kSize));
    const int bin = 135;
    ASSERT_NEAR (s.bins().value (bin), 0.0, 0.05);

    int silent = 0;
    while (s.bins().value (bin) > -90.0 && silent < 10 * (int) kRate)
    {
        pushSilence (s, kHop);
        silent += kHop;
    }
    EXPECT_GE (silent, 3.75 * kRate);
    EXPECT_LE (silent, 3.75 * kRate + kSize + kHop);
}

// A frame is known to be silent only when every one of its samples is zero:
// one non-zero sample at the oldest place still shows in every FFT bin, and
// the frame after it reads the floor, bit for bit as the transform would.
TEST (Spectrum, OnlyAFrameOfZerosReadsTheFloorWithoutATransform)
{
    Spectrum s;
    push (s, std::vector<float> { 0.5f });
    pushSilence (s, kSize - 1);
    const auto withImpulse = s.magnitudes();
    for (size_t k = 1; k < withImpulse.size(); ++k)
        ASSERT_GT (withImpulse[k], -190.0) << "FFT bin " << k;

    pushSilence (s, kHop);
    for (size_t k = 1; k < s.magnitudes().size(); ++k)
        ASSERT_EQ (s.magnitudes()[k], 10.0 * std::log10 (1e-20)) << "FFT bin " << k;

    // Negative zeros are silence too; noise again is not.
    push (s, std::vector<float> ((size_t) kSize, -0.0f));
    EXPECT_EQ (s.magnitudes()[100], 10.0 * std::log10 (1e-20));
    push (s, noise (kHop, 3));
    EXPECT_GT (s.magnitudes()[100], -100.0);
}

// A different rate empties the ring and puts every bin on the floor; the
// first frame after it comes after N/4 new samples and holds nothing older.
// The same rate, or none while at 48 kHz, changes nothing.
struct RateCase
{
    const char* name;
    double before;
    double after;
    double expectedRate;
    bool restarts;
};

class SpectrumRateChange : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (SpectrumRateChange, RestartsOnlyWhenTheRateDiffers)
{
    const auto& c = GetParam();
    Spectrum s;
    s.setSampleRate (c.before);
    push (s, sine (1000.0, c.before, 2 * kSize + kHop / 2));
    const int bin = nearestBin (1000.0);
    const double loud = s.bins().value (bin);
    ASSERT_GT (loud, -10.0);

    s.setSampleRate (c.after);
    EXPECT_EQ (s.sampleRate(), c.expectedRate);
    EXPECT_EQ (s.fftSize(), kSize);
    if (! c.restarts)
    {
        EXPECT_EQ (s.bins().value (bin), loud);
        return;
    }
    for (int i = 0; i < SpectrumBins::kCount; ++i)
        EXPECT_EQ (s.bins().value (i), -200.0) << s.bins().centre (i) << " Hz";

    // N/4 − 1 zeros and then one click: only the click is in the first frame.
    pushSilence (s, kHop - 1);
    EXPECT_EQ (s.bins().value (bin), -200.0);
    const float click = 1.0f;
    s.push (&click, 1);
    for (int i = 0; i < SpectrumBins::kCount; ++i)
    {
        EXPECT_GT (s.bins().value (i), -200.0) << s.bins().centre (i) << " Hz";
        EXPECT_LT (s.bins().value (i), -100.0) << s.bins().centre (i) << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, SpectrumRateChange,
    ::testing::Values (RateCase { "NewRate", 48000.0, 44100.0, 44100.0, true },
                       RateCase { "SameRate", 96000.0, 96000.0, 96000.0, false },
                       RateCase { "NoRateAt48k", 48000.0, 0.0, 48000.0, false },
                       RateCase { "NoRateAt96k", 96000.0, 0.0, 48000.0, true },
                       RateCase { "NegativeRateAt44k1", 44100.0, -1.0, 48000.0, true }),
    [] (const auto& row) { return std::string (row.param.name); });

// Below 40 kHz the bins above half the rate are left out.
TEST (Spectrum, PointsStopAtHalfTheRate)
{
    const double rates[] { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 };
    for (const double rate : rates)
    {
        Spectrum s;
        s.setSampleRate (rate);
        const auto points = pointsOf (s);
        ASSERT_FALSE (points.empty());
        EXPECT_EQ (points.front().x, 20.0f);
        const auto belowHalfRate = (size_t) std::floor (24.0 * std::log2 (rate / 2 / SpectrumBins::kLowestHz)) + 1;
        const size_t expected = std::min (belowHalfRate, (size_t) SpectrumBins::kCount);
        EXPECT_EQ (points.size(), expected) << rate;
        EXPECT_LE (points.back().x, rate / 2) << rate;
    }
}

// Ticks through the processor's queue analyse exactly what a twin analyser
// is given directly, wherever the queue's positions stand and however much
// arrives per tick; each tick empties the queue.
struct DrainCase
{
    const char* name;
    int queueStart;
    int perTick;
    int total;
};

class SpectrumDrain : public ::testing::TestWithParam<DrainCase>
{
};

TEST_P (SpectrumDrain, MatchesPushingTheSamePieces)
{
    const auto& c = GetParam();
    TolvexAudioProcessor processor;
    advanceQueue (processor, c.queueStart);
    Spectrum viaQueue, direct;
    const auto signal = noise (c.total, 7);

    Points a, b;
    a.reserve (SpectrumBins::kCount);
    b.reserve (SpectrumBins::kCount);
    for (int done = 0; done < c.total; done += c.perTick)
    {
        const int n = std::min (c.perTick, c.total - done);
        writeToQueue (processor, signal.data() + done, n);
        viaQueue.process (processor);
        direct.push (signal.data() + done, n);
        EXPECT_EQ (processor.spectrumFifo.getNumReady(), 0);
        viaQueue.readPoints (a);
        direct.readPoints (b);
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << "after " << done + n << " samples, bin " << i;
    }
    EXPECT_GT (loudest (a).y, -100.0);
}

INSTANTIATE_TEST_SUITE_P (
    Table, SpectrumDrain,
    ::testing::Values (DrainCase { "TicksOf33ms", 0, 1584, 48000 },
                       DrainCase { "TicksOf33msFromNearTheQueueEnd", kQueueSize - 700, 1584, 48000 },
                       DrainCase { "OneSamplePerTick", kQueueSize - 2500, 1, 5000 },
                       DrainCase { "WholeQueueInOneTick", 0, kQueueSize - 1, 2 * (kQueueSize - 1) },
                       DrainCase { "WholeQueueAcrossItsEnd", 12345, kQueueSize - 1, 2 * (kQueueSize - 1) }),
    [] (const auto& row) { return std::string (row.param.name); });

// The real audio path: a prepared processor runs blocks of a 1 kHz sine and
// the analyser ticks after every few blocks, or only after so many that the
// queue filled up and dropped the rest. Either way a tick empties the queue
// and shows the sine, and ticking goes on working.
struct ProcessorCase
{
    const char* name;
    double rate;
    int blocksPerTick;
};

class SpectrumFromProcessor : public ::testing::TestWithParam<ProcessorCase>
{
};

TEST_P (SpectrumFromProcessor, TicksEmptyTheQueueAndShowTheSine)
{
    const auto& c = GetParam();
    constexpr int block = 512;
    TolvexAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (c.rate, block);
    processor.prepareToPlay (c.rate, block);

    Spectrum s;
    constexpr int ticks = 3;
    const auto x = sine (1000.0, c.rate, ticks * c.blocksPerTick * block, 0.25);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int written = 0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        for (int b = 0; b < c.blocksPerTick; ++b, written += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, x.data() + written, block);
            processor.processBlock (buffer, midi);
        }
        if (block * c.blocksPerTick >= kQueueSize)
        {
            EXPECT_GE (processor.spectrumFifo.getNumReady(), kQueueSize - block);
        }
        s.process (processor);
        EXPECT_EQ (processor.spectrumFifo.getNumReady(), 0);
        EXPECT_EQ (s.sampleRate(), c.rate);
        if (written >= kSize)
        {
            const auto peak = loudest (pointsOf (s));
            EXPECT_LE (std::abs (std::log2 (peak.x / 1000.0)), 1.0 / 24.0) << "tick " << tick << ": " << peak.x << " Hz";
            EXPECT_GT (peak.y, -40.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, SpectrumFromProcessor,
    ::testing::Values (ProcessorCase { "FewBlocksAt48k", 48000.0, 4 },
                       ProcessorCase { "FewBlocksAt96k", 96000.0, 4 },
                       ProcessorCase { "FullQueueAt48k", 48000.0, 100 }),
    [] (const auto& row) { return std::string (row.param.name); });

// The transform against a direct DFT of the same random complex signal.
class SpectrumFftSize : public ::testing::TestWithParam<int>
{
};

TEST_P (SpectrumFftSize, MatchesADirectDft)
{
    const int size = GetParam();
    std::mt19937 rng ((unsigned) size);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<std::complex<double>> x ((size_t) size);
    for (auto& v : x)
        v = { uniform (rng), uniform (rng) };

    std::vector<std::complex<double>> turns ((size_t) size);
    for (int m = 0; m < size; ++m)
        turns[(size_t) m] = std::polar (1.0, -2.0 * kPi * m / size);

    SpectrumFft fft;
    fft.build (size);
    ASSERT_EQ (fft.size(), size);
    auto transformed = x;
    fft.transform (transformed.data());

    double worst = 0.0;
    for (int k = 0; k < size; ++k)
    {
        std::complex<double> sum;
        for (int n = 0; n < size; ++n)
            sum += x[(size_t) n] * turns[(size_t) (((long) k * n) % size)];
        worst = std::max (worst, std::abs (sum - transformed[(size_t) k]));
    }
    EXPECT_LT (worst, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Sizes, SpectrumFftSize,
                          ::testing::Values (2, 8, Spectrum::kSizes[0], Spectrum::kSizes[1], Spectrum::kSizes[2], Spectrum::kSizes[3]));

// Editor ticks allocate nothing: draining, frames, display bins, points.
TEST (Spectrum, TicksDoNotAllocate)
{
    if (! alloccount::available())
        GTEST_SKIP() << "allocations are not counted under sanitizers";
    TolvexAudioProcessor processor;
    Spectrum s;
    Points points;
    points.reserve (SpectrumBins::kCount);
    const auto signal = noise (40 * 1584, 3);

    alloccount::Scope scope;
    for (int tick = 0; tick < 40; ++tick)
    {
        writeToQueue (processor, signal.data() + tick * 1584, 1584);
        s.process (processor);
        s.readPoints (points);
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_EQ (points.size(), (size_t) SpectrumBins::kCount);
}
} // namespace
