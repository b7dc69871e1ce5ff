/*
 * Tests the processor's host-facing behaviour: the bus layouts it accepts, its name and program
 * answers, lookup of embedded resources, and latency and effective quality for each rate and
 * "calidad". It also checks untouched pass-through before prepare, equal results for long and
 * split blocks, agreement of float and double processing, silencing of non-finite input,
 * sanitising of absurd rates and block lengths, extra channels, mono layouts, and the absence of
 * heap allocation on the audio path. The helpers in ProcessorTestSupport set parameters in their
 * own units and build prepared processors. The last test checks the allocation counter that the
 * no-allocation test depends on.
 */
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"
#include "Resources.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// Builds a layout with one input bus and one output bus for the layout checks.
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    TolvexAudioProcessor p;
    using S = juce::AudioChannelSet;
    // Only equal mono or equal stereo on both sides is accepted. Mismatched sides, three-channel
    // and four-channel sets, and disabled buses are all refused.
    struct Case { S in, out; bool ok; } cases[] {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::createLCR(), S::createLCR(), false },
        { S::quadraphonic(), S::quadraphonic(), false },
        { S::disabled(), S::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, IdentityAnswers)
{
    TolvexAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tolvex");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Ajustes actuales");
    // Selecting or renaming the single program has no effect: the name stays fixed.
    p.setCurrentProgram (0);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getProgramName (0), "Ajustes actuales");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, ResourcesAreFoundByName)
{
    // Expected sizes are in bytes. Both resources are SVG images with a 128 by 128 viewBox, which
    // the text search checks.
    struct Case { const char* name; const char* file; int size; } cases[] {
        { "emblema_pequeno_svg", "emblema_pequeno.svg", 809 },
        { "emblema_principal_svg", "emblema_principal.svg", 1853 },
    };
    for (const auto& c : cases)
    {
        int size = -1;
        // find returns the data and writes its length through the reference argument.
        const char* data = resources::find (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_EQ (size, c.size);
        EXPECT_STREQ (resources::fileName (c.name), c.file);
        EXPECT_NE (juce::String::fromUTF8 (data, size).indexOf ("viewBox=\"0 0 128 128\""), -1);
    }
    // size starts at -1, so the test can show that an unknown name resets it to 0 and returns
    // null.
    int size = -1;
    EXPECT_EQ (resources::find ("nope", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (resources::fileName ("nope"), nullptr);
}

// Reported latency per host rate and "calidad", including the reduction of the
// oversampling factor above 100 kHz and 150 kHz.
TEST (Processor, LatencyFollowsQualityAndRate)
{
    // At rates up to 100 kHz, calidad 0, 1 and 2 give 0, 49 and 61 samples of latency. At 120 kHz,
    // calidad 2 drops to quality 1 with 49 samples, and calidad 1 drops to quality 0. At 176.4 and
    // 192 kHz, every setting runs at quality 0 with no latency. 100 kHz itself still allows
    // calidad 2.
    struct Case { double rate; int calidad; int latency; int quality; } cases[] {
        { 44100, 0, 0, 0 }, { 44100, 1, 49, 1 }, { 44100, 2, 61, 2 },
        { 48000, 0, 0, 0 }, { 48000, 1, 49, 1 }, { 48000, 2, 61, 2 },
        { 96000, 1, 49, 1 }, { 96000, 2, 61, 2 },
        { 100000, 2, 61, 2 },
        { 176400, 2, 0, 0 }, { 176400, 1, 0, 0 },
        { 120000, 2, 49, 1 }, { 120000, 1, 0, 0 },
        { 192000, 0, 0, 0 }, { 192000, 1, 0, 0 }, { 192000, 2, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor is built for each case, so no earlier rate or quality carries over.
        TolvexAudioProcessor p;
        // calidad is set before prepareToPlay, which is where the reported latency is read back.
        setParam (p, "calidad", (float) c.calidad);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate << " Hz, calidad " << c.calidad;
        EXPECT_EQ (p.getCurrentQuality(), c.quality) << c.rate << " Hz, calidad " << c.calidad;
    }
}

// No prepareToPlay is called, and the buffer must come back bit-for-bit unchanged.
TEST (Processor, PassesAudioUntouchedBeforePrepare)
{
    TolvexAudioProcessor p;
    juce::AudioBuffer<float> b (2, 64);
    fillSine (b, 1000.0, 48000.0, 0.5);
    juce::AudioBuffer<float> copy (b);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (b.getSample (ch, i), copy.getSample (ch, i));
}

// A host block longer than the prepared length is processed in chunks with the
// same result as separate blocks.
TEST (Processor, LongHostBlocksEqualSeparateBlocks)
{
    // Two identically set up processors are used: one takes the whole long block, and the other
    // takes the same audio in three pieces.
    for (int calidad : { 0, 1, 2 })
    {
        SCOPED_TRACE (calidad);
        const int N = 256;
        auto a = makePrepared (48000, N);
        auto b = makePrepared (48000, N);
        for (auto* p : { a.get(), b.get() })
        {
            setParam (*p, "calidad", (float) calidad);
            setParam (*p, "mid_calor", 12);
            // Both processors are prepared again after the parameter changes, so each starts from
            // the same state with the chosen quality.
            p->prepareToPlay (48000, N);
        }

        // 3 * 256 = 768 samples, longer than the 256 prepared, so the processor has to split the
        // block itself.
        juce::AudioBuffer<float> whole (2, 3 * N);
        fillSine (whole, 440.0, 48000.0, 0.7);
        juce::AudioBuffer<float> parts (whole);

        juce::MidiBuffer midi;
        a->processBlock (whole, midi);
        for (int k = 0; k < 3; ++k)
        {
            juce::AudioBuffer<float> part (2, N);
            for (int ch = 0; ch < 2; ++ch)
                part.copyFrom (ch, 0, parts, ch, k * N, N);
            b->processBlock (part, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < N; ++i)
                    ASSERT_EQ (whole.getSample (ch, k * N + i), part.getSample (ch, i)) << "chunk " << k << " sample " << i;
        }
    }
}

TEST (Processor, SinglePrecisionAndDoublePrecisionAgree)
{
    auto a = makePrepared (48000, 128);
    auto b = makePrepared (48000, 128);
    juce::AudioBuffer<float> f (2, 128);
    juce::AudioBuffer<double> d (2, 128);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        // The offset keeps the sine continuous from block to block.
        fillSine (f, 700.0, 48000.0, 0.5, block * 128);
        // The double input is made from the float samples, so both processors start from identical
        // values.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                d.setSample (ch, i, (double) f.getSample (ch, i));
        a->processBlock (f, midi);
        b->processBlock (d, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (f.getSample (ch, i), (float) d.getSample (ch, i));
    }
}

TEST (Processor, NonFiniteInputIsSilencedAndNeverReachesTheOutput)
{
    for (int calidad : { 0, 1, 2 })
    {
        SCOPED_TRACE (calidad);
        auto p = makePrepared (48000, 64);
        setParam (*p, "calidad", (float) calidad);
        // Heat is turned on, so the non-finite samples go through the full processing.
        setParam (*p, "lo_calor", 18);
        p->prepareToPlay (48000, 64);
        juce::MidiBuffer midi;
        juce::AudioBuffer<double> b (2, 64);
        for (int block = 0; block < 20; ++block)
        {
            fillSine (b, 200.0, 48000.0, 0.5, block * 64);
            // Non-finite values enter only in block 3. Every later block must also stay finite, so
            // none of them survives in any processing state.
            if (block == 3)
            {
                b.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
                b.setSample (1, 11, std::numeric_limits<double>::infinity());
                b.setSample (1, 12, -std::numeric_limits<double>::infinity());
            }
            p->processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << "block " << block;
        }
    }
}

// The dry path (heard in bypass) holds 0 where a non-finite sample came in.
TEST (Processor, BypassedNonFiniteSampleIsHeardAsZero)
{
    auto p = makePrepared (48000, 32);
    setParam (*p, "bypass", 1);
    // calidad 0 at 48 kHz has no latency, so output sample 5 lines up with input sample 5.
    setParam (*p, "calidad", 0);
    p->prepareToPlay (48000, 32);
    juce::AudioBuffer<double> b (2, 32);
    b.clear();
    for (int i = 0; i < 32; ++i)
        b.setSample (0, i, 0.25);
    b.setSample (0, 5, std::numeric_limits<double>::quiet_NaN());
    juce::MidiBuffer midi;
    p->processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 5), 0.0);
    // Only the bad sample is zeroed; its neighbour keeps its value.
    EXPECT_EQ (b.getSample (0, 4), 0.25);
}

TEST (Processor, AbsurdRatesAndBlockLengthsAreSanitised)
{
    // The cases use zero, NaN, huge, negative and infinite rates, with block lengths of 0, 1 or
    // negative values. The 100-sample test block can therefore be longer than the prepared length.
    struct Case { double rate; int block; } cases[] {
        { 0.0, 512 }, { std::numeric_limits<double>::quiet_NaN(), 512 }, { 1e9, 64 },
        { -48000.0, 0 }, { 8000.0, 1 }, { 384000.0, -5 }, { std::numeric_limits<double>::infinity(), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        TolvexAudioProcessor p;
        p.prepareToPlay (c.rate, c.block);
        // Whatever the input, a valid non-negative quality must be chosen.
        EXPECT_GE (p.getCurrentQuality(), 0);
        juce::AudioBuffer<float> b (2, 100);
        fillSine (b, 100.0, 8000.0, 0.5);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
    }
}

TEST (Processor, ZeroLengthAndExtraChannelsAreHandled)
{
    auto p = makePrepared (48000, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    // An empty buffer only has to pass through without failing.
    p->processBlock (empty, midi);

    // A host that hands more channels than the layout has: the extra ones stay as they were.
    juce::AudioBuffer<float> wide (4, 64);
    fillSine (wide, 500.0, 48000.0, 0.5);
    juce::AudioBuffer<float> copy (wide);
    p->processBlock (wide, midi);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (wide.getSample (ch, i), copy.getSample (ch, i));
}

TEST (Processor, MonoLayoutProcessesOneChannel)
{
    // The third argument, 1, gives a mono layout on both sides.
    auto p = makePrepared (44100, 128, 1);
    juce::AudioBuffer<float> b (1, 128);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < 10; ++block)
    {
        fillSine (b, 300.0, 44100.0, 0.5, block * 128);
        p->processBlock (b, midi);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_TRUE (std::isfinite (b.getSample (0, i)));
            // Energy is summed over all ten blocks; an unprocessed sine of amplitude 0.5 would
            // give about 0.125 * 1280 = 160.
            energy += b.getSample (0, i) * b.getSample (0, i);
        }
    }
    EXPECT_GT (energy, 1.0); // the signal came through
}

// Nothing on the audio path allocates after prepareToPlay, whatever the
// settings and including quality switches while playing.
TEST (Processor, AudioPathDoesNotAllocate)
{
    // With a sanitizer, the counter cannot see allocations, so the test is skipped rather than
    // failed.
    if (! alloccount::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    auto p = makePrepared (48000, 256);
    juce::AudioBuffer<float> f (2, 256);
    juce::AudioBuffer<double> d (2, 256);
    juce::MidiBuffer midi;

    // One change is applied every 8 blocks. The 23 entries end at block 176, inside the 200
    // blocks, and include quality switches, bypass, solo and delta.
    const std::pair<const char*, float> changes[] {
        { "mid_calor", 18 }, { "lo_calor", 12 }, { "hi_calor", 9 }, { "mid_fundir", 50 }, { "lo_par", 30 },
        { "levantar", 6 }, { "lo_sub", 50 }, { "clip", 1 }, { "techo", -6 }, { "match", 1 }, { "salida", -3 },
        { "calidad", 2 }, { "mid_tipo", 6 }, { "hi_modo", 1 }, { "mid_solo", 1 }, { "calidad", 0 }, { "delta", 1 },
        { "bypass", 1 }, { "calidad", 1 }, { "mid_solo", 0 }, { "delta", 0 }, { "bypass", 0 }, { "xlow", 400 },
    };

    std::size_t allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        if (block % 8 == 0 && block / 8 < (int) std::size (changes))
            setParam (*p, changes[block / 8].first, changes[block / 8].second);
        fillSine (f, 220.0, 48000.0, 0.8, block * 256);
        fillSine (d, 220.0, 48000.0, 0.8, block * 256);
        // The scope covers only the two processBlock calls. setParam and fillSine run before it
        // and are not counted.
        alloccount::Scope scope;
        p->processBlock (f, midi);
        p->processBlock (d, midi);
        allocations += scope.count();
    }
    EXPECT_EQ (allocations, 0u);
    // The last calidad change, to 1, comes at block 144. This shows that quality switches take
    // effect while playing, without a new prepareToPlay.
    EXPECT_EQ (p->getCurrentQuality(), 1);
}

// The counter the allocation tests rely on sees allocations made on this thread.
namespace
{
void* volatile keepAlive = nullptr; // stops the compiler from eliding the allocations below
}

TEST (AllocationCounter, CountsHeapAllocationsOfThisThread)
{
    if (! alloccount::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";
    alloccount::Scope scope;
    // new on a vector of 100 ints allocates the vector object and its storage, and malloc adds a
    // third allocation, so at least 3 are expected.
    auto* v = new std::vector<int> (100);
    keepAlive = v;
    delete static_cast<std::vector<int>*> (keepAlive);
    keepAlive = std::malloc (32);
    std::free (keepAlive);
    EXPECT_GE (scope.count(), 3u);
}
