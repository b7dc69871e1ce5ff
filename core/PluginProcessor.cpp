/*
 * Runs the plug-in on the audio thread and feeds its meters and display. processBlock cuts each
 * host block into chunks no longer than the prepared block, converting floats to doubles through
 * scratch. process sanitises each chunk, stores it in the dry ring, runs the engine of the current
 * quality (oversampled for x2 and x4, or skipped while it rests on silence), then hands the result
 * and the aligned dry samples to OutputStage and publishes peaks and levels. A quality or phase
 * change waits until OutputStage's fade-out ends and then switches engine; the new latency is
 * reported from the timer's tick on the message thread.
 */
#include "PluginProcessor.h"

#include "BlockScan.h"
#include "Oversampler.h"
#include "PluginEditor.h"
#include "ReaperEmbed.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kDefaultRate = 48000.0;

double sanitiseRate (double rate)
{
    // NaN and infinities fall back to 48 kHz; finite rates are raised to at least 8 kHz.
    return std::isfinite (rate) ? std::max (8000.0, rate) : kDefaultRate;
}

// Raises a published peak if the new value is higher; the reader swaps in
// -100 when it looks, so a peak is never lost between two reads.
void raise (std::atomic<float>& peak, float value)
{
    float current = peak.load (std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads current, so the loop ends as soon as the stored
    // peak is at least value, whichever thread raised it.
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

float toDb (double x)
{
    // Zero, negative and NaN inputs all give the -100 dB floor.
    return x > 0.0 ? (float) std::max (-100.0, 20.0 * std::log10 (x)) : -100.0f;
}

bool isOn (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed) > 0.5f; }
double valueOf (const std::atomic<float>* p) { return (double) p->load (std::memory_order_relaxed); }

} // namespace

TolvexAudioProcessor::TolvexAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undo, "TOLVEX", createLayout())
{
    // The pointers are fetched once here, so the audio thread reads values without looking up IDs.
    auto fetch = [this] (const juce::String& id) { return apvts.getRawParameterValue (id); };
    raw.xlow = fetch (pid::xlow);
    raw.xhigh = fetch (pid::xhigh);
    raw.midFrom = fetch (pid::midFrom);
    raw.midTo = fetch (pid::midTo);
    raw.hiTo = fetch (pid::hiTo);
    raw.sub = fetch (pid::sub);
    raw.dureza = fetch (pid::dureza);
    raw.techo = fetch (pid::techo);
    raw.clip = fetch (pid::clip);
    raw.levantar = fetch (pid::levantar);
    raw.entrada = fetch (pid::entrada);
    raw.mezcla = fetch (pid::mezcla);
    raw.salida = fetch (pid::salida);
    raw.match = fetch (pid::match);
    raw.delta = fetch (pid::delta);
    raw.calidad = fetch (pid::calidad);
    raw.bypass = fetch (pid::bypass);
    raw.fase = fetch (pid::fase);
    for (int b = 0; b < 3; ++b)
    {
        auto& r = raw.band[(size_t) b];
        r.fundir = fetch (pid::band (b, "fundir"));
        r.calor = fetch (pid::band (b, "calor"));
        r.par = fetch (pid::band (b, "par"));
        r.nivel = fetch (pid::band (b, "nivel"));
        r.solo = fetch (pid::band (b, "solo"));
        r.tipo = fetch (pid::band (b, "tipo"));
        r.modo = fetch (pid::band (b, "modo"));
    }

    // A latency change made on the audio thread is applied from here, and
    // an open editor moves its views.
    startTimer (kTickMs);
}

TolvexAudioProcessor::~TolvexAudioProcessor()
{
    stopTimer();
}

juce::AudioProcessorParameter* TolvexAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (pid::bypass);
}

juce::AudioProcessorEditor* TolvexAudioProcessor::createEditor()
{
    return new TolvexAudioProcessorEditor (*this);
}

juce::VST3ClientExtensions* TolvexAudioProcessor::getVST3ClientExtensions()
{
    // Created on first request and kept for the processor's life; both forwarding functions below
    // reach it through here.
    if (reaperEmbed == nullptr)
        reaperEmbed = std::make_unique<ReaperEmbed> (getName(), this);
    return reaperEmbed.get();
}

int32_t TolvexAudioProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return getVST3ClientExtensions()->queryIEditController (iid, obj);
}

void TolvexAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    getVST3ClientExtensions()->setIHostApplication (host);
}

bool TolvexAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    // Only mono to mono or stereo to stereo.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

int TolvexAudioProcessor::effectiveQuality (float calidadRaw) const noexcept
{
    // One step lower above 100 kHz and two above 150 kHz, never below x1. So x4 stays x4 at 96 kHz
    // and becomes x1 at 192 kHz.
    int q = std::clamp ((int) calidadRaw, 0, 2);
    if (sampleRate > 100000.0)
        --q;
    if (sampleRate > 150000.0)
        --q;
    return std::max (0, q);
}

int TolvexAudioProcessor::getOversamplerLatency (int q) const noexcept
{
    // Quality 0 runs at the host rate and has no oversampler.
    if (q <= 0 || q > 2 || oversampler[(size_t) q] == nullptr)
        return 0;
    return (int) oversampler[(size_t) q]->latency();
}

int TolvexAudioProcessor::getLatencyOf (int q) const noexcept
{
    if (q < 0 || q > 2)
        return 0;
    // The engine's delay is a whole number of host samples: its frames are
    // powers of two of at least 2^13 samples.
    return getOversamplerLatency (q) + engine[(size_t) q].latency() / (1 << q);
}

bool TolvexAudioProcessor::linearPhaseRequested() const noexcept
{
    return (int) raw.fase->load (std::memory_order_relaxed) == 1;
}

void TolvexAudioProcessor::prepareToPlay (double newRate, int samplesPerBlock)
{
    sampleRate = sanitiseRate (newRate);
    const int blockLength = std::max (1, samplesPerBlock);
    numChannels = std::clamp (getTotalNumOutputChannels(), 1, 2);

    for (int q = 0; q < 3; ++q)
    {
        // Each engine runs at its own rate: the host rate times 1, 2 or 4.
        engine[(size_t) q].prepare (sampleRate * (double) (1 << q));
        engine[(size_t) q].reset();
    }

    for (int q = 1; q < 3; ++q)
        oversampler[(size_t) q] = makeOversampler (q, blockLength);

    // The longest delay any quality and phase may need: the dry ring serves them all.
    int L = 0;
    // Uses the linear-phase crossover's latency for every quality, so the ring serves any later
    // phase or quality change without resizing.
    for (int q = 0; q < 3; ++q)
        L = std::max (L, getOversamplerLatency (q) + tx::LinearCrossover::latencyAt (sampleRate * (double) (1 << q)) / (1 << q));
    scratch.setSize (2, blockLength);
    // A read of n samples starting D behind the write position needs D + n slots. With D at most L
    // and n at most blockLength, that stays below dryLength.
    dryLength = L + blockLength + 1;
    dryRing.setSize (2, dryLength);
    dryRing.clear();
    dryWritePos = 0;
    // The cleared ring counts as a full run of zeros.
    zeroRun = dryLength;

    outputStage.prepare (sampleRate, juce::Decibels::decibelsToGain (valueOf (raw.salida), -100.0), isOn (raw.bypass));

    // Keeps processHostBlock idle until switchQuality has set up an engine; this first switch
    // reports its latency at once.
    quality = -1;
    pendingQuality = -1;
    switchQuality (effectiveQuality (raw.calidad->load()), false);
}

void TolvexAudioProcessor::switchQuality (int q, bool async)
{
    quality = std::clamp (q, 0, 2);
    // The new engine has not yet been seen at rest, so runEngine will not let it sleep before it
    // is.
    restingChannels = 0;
    if (auto& os = oversampler[(size_t) quality])
        os->reset();

    auto& e = engine[(size_t) quality];
    e.settings = readSettings();
    e.reset();

    pendingLatency.store (getLatencyOf (quality));
    if (async)
    {
        // Only atomics here: the message thread's timer reports it.
        latencyDirty.store (true);
        return;
    }
    if (pendingLatency.load() != getLatencySamples())
        setLatencySamples (pendingLatency.load());
}

void TolvexAudioProcessor::timerCallback()
{
    // While display frames drive the ticks, the timer only watches them. If no frame arrived
    // within kFramesLostMs, ticking goes back to the timer.
    if (framesPace)
    {
        if (juce::Time::getMillisecondCounterHiRes() - pacer.lastFrameMs() < kFramesLostMs)
            return;
        framesPace = false;
        pacer.reset();
        startTimer (kTickMs);
    }
    tick();
}

void TolvexAudioProcessor::displayFrame()
{
    // The first frame switches to frame pacing and turns the timer into a watchdog; the pacer
    // decides which frames tick.
    if (!framesPace)
    {
        framesPace = true;
        startTimer (kWatchMs);
    }
    if (pacer.frame (juce::Time::getMillisecondCounterHiRes()))
        tick();
}

void TolvexAudioProcessor::tick()
{
    if (latencyDirty.exchange (false))
        handleAsyncUpdate();
    // By index: a listener may remove itself while it ticks.
    for (std::size_t i = 0; i < tickListeners.size(); ++i)
        tickListeners[i]->tick();
}

void TolvexAudioProcessor::handleAsyncUpdate()
{
    const int latency = pendingLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

tx::Settings TolvexAudioProcessor::readSettings() const
{
    tx::Settings s;
    s.xlow = valueOf (raw.xlow);
    s.midFrom = valueOf (raw.midFrom);
    s.midTo = valueOf (raw.midTo);
    s.xhigh = valueOf (raw.xhigh);
    s.hiTo = valueOf (raw.hiTo);
    s.entrada = valueOf (raw.entrada);
    // Percent controls become fractions from 0 to 1 and choices become their indices; Sub is
    // stored on the low band only.
    s.mezcla = valueOf (raw.mezcla) / 100.0;
    s.dureza = valueOf (raw.dureza) / 100.0;
    s.techo = valueOf (raw.techo);
    s.levantar = valueOf (raw.levantar);
    s.delta = isOn (raw.delta);
    s.clip = isOn (raw.clip);
    s.fase = linearPhaseRequested() ? 1 : 0;
    for (size_t b = 0; b < 3; ++b)
    {
        const auto& r = raw.band[b];
        auto& bs = s.band[b];
        bs.fundir = valueOf (r.fundir) / 100.0;
        bs.calor = valueOf (r.calor);
        bs.par = valueOf (r.par) / 100.0;
        bs.nivel = valueOf (r.nivel);
        bs.solo = isOn (r.solo);
        bs.tipo = (int) valueOf (r.tipo);
        bs.modo = (int) valueOf (r.modo);
    }
    s.band[0].sub = valueOf (raw.sub) / 100.0;
    return s;
}

void TolvexAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

void TolvexAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

template <typename Sample>
void TolvexAudioProcessor::processHostBlock (juce::AudioBuffer<Sample>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const int C = std::min ({ numChannels, buffer.getNumChannels(), 2 });
    const int N = scratch.getNumSamples();
    // Before prepareToPlay, or with no channels, the buffer passes through unchanged.
    if (quality < 0 || N == 0 || C == 0)
        return;

    const int total = buffer.getNumSamples();
    // Chunks no longer than the prepared block keep the dry ring and the oversamplers within the
    // sizes prepareToPlay gave them.
    for (int start = 0; start < total; start += N)
    {
        const int len = std::min (N, total - start);
        if constexpr (std::is_same_v<Sample, double>)
        {
            double* channels[2] {};
            for (int ch = 0; ch < C; ++ch)
                channels[ch] = buffer.getWritePointer (ch, start);
            // Doubles are processed in place, through a view on the host's own buffer.
            juce::AudioBuffer<double> view (channels, C, len);
            process (view);
        }
        else
        {
            for (int ch = 0; ch < C; ++ch)
            {
                const float* src = buffer.getReadPointer (ch, start);
                double* dst = scratch.getWritePointer (ch);
                for (int i = 0; i < len; ++i)
                    dst[i] = (double) src[i];
            }
            juce::AudioBuffer<double> view (scratch.getArrayOfWritePointers(), C, len);
            process (view);
            for (int ch = 0; ch < C; ++ch)
            {
                const double* src = scratch.getReadPointer (ch);
                float* dst = buffer.getWritePointer (ch, start);
                for (int i = 0; i < len; ++i)
                    dst[i] = (float) src[i];
            }
        }
    }
}

void TolvexAudioProcessor::process (juce::AudioBuffer<double>& block)
{
    const int n = block.getNumSamples();
    const int c = std::min (block.getNumChannels(), 2);
    if (n == 0 || c == 0)
        return;

    // Non-finite samples and finite ones beyond kInputLimit enter as 0.
    double inPeak = 0.0;
    for (int ch = 0; ch < c; ++ch)
        inPeak = std::max (inPeak, blockscan::sanitise (block.getWritePointer (ch), n, kInputLimit));

    // The ring holds the sanitised input, the same signal the engine receives.
    const int P = dryWritePos;
    for (int ch = 0; ch < c; ++ch)
    {
        const double* x = block.getReadPointer (ch);
        double* ring = dryRing.getWritePointer (ch);
        const int first = std::min (n, dryLength - P);
        std::copy_n (x, first, ring + P);
        std::copy_n (x + first, n - first, ring);
    }
    dryWritePos = (P + n) % dryLength;
    // Counts consecutive zero samples up to the ring length. Any nonzero sample in the chunk
    // resets the count to 0 for the whole chunk.
    zeroRun = inPeak == 0.0 ? std::min (zeroRun + n, dryLength) : 0;

    // A change of quality or of crossover phase fades out, switches and fades in.
    const int requested = effectiveQuality (raw.calidad->load (std::memory_order_relaxed));
    const bool phaseChange = engine[(size_t) quality].linearPhase() != linearPhaseRequested();
    // A phase change alone also requests a switch, to the same quality; -1 means nothing is
    // pending.
    pendingQuality = requested == quality && ! phaseChange ? -1 : requested;

    runEngine (block, inPeak == 0.0);

    bool anySolo = false;
    for (const auto& b : raw.band)
        anySolo = anySolo || isOn (b.solo);

    OutputStage::Controls controls;
    controls.matchActive = isOn (raw.match) && ! isOn (raw.delta) && ! anySolo;
    controls.bypass = isOn (raw.bypass);
    const double salida = valueOf (raw.salida);
    // dB to linear: -6 dB gives about 0.501.
    controls.outputGain = salida > -100.0 ? std::pow (10.0, 0.05 * salida) : 0.0;
    controls.switchPending = pendingQuality >= 0;
    controls.measureTruePeak = truePeakRead();

    const int D = getLatencyOf (quality);
    // The aligned dry samples lie D + 1 to D + n samples behind the new write position, so a zero
    // run of D + n covers all of them. An engine that slept through this chunk has left the block
    // cleared.
    controls.silent = sleptLastChunk && zeroRun >= D + n;
    // Kept non-negative: P 10, D 50 and dryLength 1000 give 960.
    const int dryStart = ((P - D) % dryLength + dryLength) % dryLength;
    const double* dry[2] { dryRing.getReadPointer (0), dryRing.getReadPointer (1) };
    const auto result = outputStage.process (block.getArrayOfWritePointers(), c, n, dry, dryLength, dryStart, controls);

    if (result.switchNow)
    {
        // Switched asynchronously, because the latency must not be reported from the audio thread.
        switchQuality (pendingQuality, true);
        pendingQuality = -1;
    }

    pushSpectrum (block);

    double outPeak = 0.0;
    for (int ch = 0; ch < c; ++ch)
        outPeak = std::max (outPeak, blockscan::largestMagnitude (block.getReadPointer (ch), n));
    publish (inPeak, outPeak, result.truePeak);
}

void TolvexAudioProcessor::runEngine (juce::AudioBuffer<double>& block, bool silentInput)
{
    const int n = block.getNumSamples();
    const int c = std::min (block.getNumChannels(), 2);
    auto& e = engine[(size_t) quality];
    auto* os = oversampler[(size_t) quality].get();
    const int factor = os != nullptr ? os->factor() : 1;

    const tx::Settings settings = readSettings();
    // The engine may skip a chunk only when its input is silent, every channel in use rested after
    // the previous chunk, and no setting changed. A change in channel count or settings makes it
    // run again.
    sleptLastChunk = sleepAllowed && silentInput && restingChannels == c && settings == e.settings;
    if (sleptLastChunk)
    {
        // What the resting engine gives: silence, and its sample count moves on.
        block.clear();
        // Counted in engine samples: n times the oversampling factor.
        e.skip (n * factor);
        return;
    }

    e.settings = settings;
    if (os == nullptr)
    {
        e.process (block.getArrayOfWritePointers(), c, n);
    }
    else
    {
        double* const* up = os->processUp (block.getArrayOfReadPointers(), c, n);
        e.process (up, c, n * factor);
        os->processDown (block.getArrayOfWritePointers(), c, n);
    }

    bool finite = true;
    for (int ch = 0; ch < c && finite; ++ch)
        finite = blockscan::allFinite (block.getReadPointer (ch), n);
    // A non-finite result becomes silence, and that quality's engine and oversampler are reset so
    // it cannot carry into later chunks.
    if (! finite)
    {
        block.clear();
        e.reset();
        if (os != nullptr)
            os->reset();
    }

    // Judged after this chunk, for the next chunk's sleep test.
    const bool resting = silentInput && e.atRest (c) && (os == nullptr || os->atRest());
    restingChannels = resting ? c : 0;
}

void TolvexAudioProcessor::pushSpectrum (const juce::AudioBuffer<double>& block)
{
    const int n = block.getNumSamples();
    // One slot of the FIFO is always left free; samples that do not fit are dropped.
    const int count = std::min (n, spectrumFifo.getFreeSpace() - 1);
    if (count <= 0)
        return;

    const bool stereo = block.getNumChannels() > 1;
    const double* l = block.getReadPointer (0);
    const double* r = block.getReadPointer (stereo ? 1 : 0);
    const auto scope = spectrumFifo.write (count);
    int k = 0;
    auto fill = [&] (int start, int size) {
        for (int i = 0; i < size; ++i, ++k)
            spectrumData[(size_t) (start + i)] = stereo ? (float) ((l[k] + r[k]) * 0.5) : (float) l[k];
    };
    fill (scope.startIndex1, scope.blockSize1);
    fill (scope.startIndex2, scope.blockSize2);
}

void TolvexAudioProcessor::publish (double inPeak, double outPeak, float truePeak)
{
    // Peaks are only raised, for the reader to take; the match correction and band levels are
    // overwritten on every chunk.
    raise (inPeakDb, toDb (inPeak));
    raise (outPeakDb, toDb (outPeak));
    raise (outTruePeakDb, toDb ((double) truePeak));
    matchGainDb.store ((float) outputStage.matchDb(), std::memory_order_relaxed);

    const auto& e = engine[(size_t) quality];
    for (int b = 0; b < 3; ++b)
        bandLevel[(size_t) b].store ((float) std::max (e.envelope (b, 0), e.envelope (b, 1)), std::memory_order_relaxed);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's entry point, creating one processor per instance.
    return new TolvexAudioProcessor();
}
