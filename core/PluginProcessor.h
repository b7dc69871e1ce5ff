#pragma once

#include "Engine.h"
#include "FramePacer.h"
#include "Oversampler.h"
#include "OutputStage.h"
#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ReaperEmbed;

class TolvexAudioProcessor : public juce::AudioProcessor,
                             public juce::VST3ClientExtensions,
                             private juce::Timer
{
public:
    TolvexAudioProcessor();
    ~TolvexAudioProcessor() override;

    const juce::String getName() const override { return "Tolvex"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // One program, the settings as they are: more would add a program-change
    // parameter to the VST3 host's list. Hosts list it (the VST3 program list,
    // the LV2 bundle's presets), so it has a name; choosing it changes nothing.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Ajustes actuales"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The REAPER embedding, made on the first call and owned by the processor.
    // The framework's VST3 wrapper finds the client extensions by casting the
    // processor, so the processor passes the two calls REAPER needs on to it.
    juce::VST3ClientExtensions* getVST3ClientExtensions();
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;
    void setIHostApplication (Steinberg::FUnknown* host) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // Largest input sample magnitude taken as signal: +60 dBFS, 20 dB over
    // the +40 dBFS the processing is meant to handle. A larger finite value is
    // a glitch, not audio: it would hold the detectors, filters and level
    // match for seconds, and a huge one buries the processed signal in the
    // rounding error of the dry/processed mix. Such samples, like non-finite
    // ones, enter as 0 (the dry path included).
    static constexpr double kInputLimit = 1000.0;

    // One chunk of at most the prepared block length, 1 or 2 channels, in place.
    void process (juce::AudioBuffer<double>& block);
    tx::Settings readSettings() const;
    void switchQuality (int q, bool async);
    void selectCompare (int slot);
    static juce::ValueTree migrateState (juce::ValueTree tree);

    // Reported latency hand-off: the message thread applies what the audio
    // thread left in pendingLatency (see tick()).
    void handleAsyncUpdate();

    int getCurrentQuality() const noexcept { return quality; }

    // Whether the last chunk found the engine at rest on silence and skipped
    // it (its output is then exactly what the engine would have given).
    bool asleep() const noexcept { return sleptLastChunk; }
    // Sleeping is on unless turned off, as the tests do to compare.
    void allowSleep (bool allowed) noexcept { sleepAllowed = allowed; }
    int getOversamplerLatency (int q) const noexcept;
    // Latency at quality q, in host samples: the oversampler's and that of
    // the engine's crossover (the linear-phase one delays).
    int getLatencyOf (int q) const noexcept;

    // The instance's one tick, every kTickMs on the message thread: it
    // reports latency changes the audio thread left, then calls each
    // listener (an open editor moving its views). One tick for both keeps an
    // open editor from adding wake-ups of its own to the host's message
    // thread, which on silence cost more than the ticks' work. A timer paces
    // it, except while an open editor's window reports its display's frames
    // (displayFrame()): then the frames pace it, the tick riding on the
    // wake-ups the window's refresh causes anyway, and the timer only checks
    // every kWatchMs that frames still come. After kFramesLostMs without one
    // (the window hidden or gone), the timer paces the tick again.
    static constexpr int kTickMs = 33;
    static constexpr int kWatchMs = 500;
    static constexpr int kFramesLostMs = 200;
    void displayFrame();
    bool framesPaceTheTick() const noexcept { return framesPace; }
    struct TickListener
    {
        virtual ~TickListener() = default;
        virtual void tick() = 0;
    };
    void addTickListener (TickListener* l) { tickListeners.push_back (l); }
    void removeTickListener (TickListener* l)
    {
        tickListeners.erase (std::remove (tickListeners.begin(), tickListeners.end(), l), tickListeners.end());
    }

    std::atomic<int> uiW { 0 }, uiH { 0 };
    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<float> inPeakDb { -100.0f }, outPeakDb { -100.0f }, outTruePeakDb { -100.0f }, matchGainDb { 0.0f };
    std::array<std::atomic<float>, 3> bandLevel {};

    // Held by whatever shows outTruePeakDb (the editor) for as long as it
    // does. The output's true peak is measured only while one is held: it
    // is a large share of the processor's work and nothing else reads it.
    // Without one, the detectors only keep their latest input, so measuring
    // picks up where continuous measuring would be, and outTruePeakDb rests.
    class TruePeakReader
    {
    public:
        explicit TruePeakReader (TolvexAudioProcessor& p) : processor (p) { processor.truePeakReaders.fetch_add (1); }
        ~TruePeakReader() { processor.truePeakReaders.fetch_sub (1); }
        TruePeakReader (const TruePeakReader&) = delete;
        TruePeakReader& operator= (const TruePeakReader&) = delete;

    private:
        TolvexAudioProcessor& processor;
    };
    bool truePeakRead() const noexcept { return truePeakReaders.load (std::memory_order_relaxed) > 0; }

    std::array<juce::ValueTree, 2> compareSlot;
    int compareIndex = 0;

    juce::AbstractFifo spectrumFifo { 32768 };
    std::vector<float> spectrumData = std::vector<float> (32768, 0.0f);

private:
    struct BandRaw
    {
        std::atomic<float>* fundir = nullptr;
        std::atomic<float>* calor = nullptr;
        std::atomic<float>* par = nullptr;
        std::atomic<float>* nivel = nullptr;
        std::atomic<float>* solo = nullptr;
        std::atomic<float>* tipo = nullptr;
        std::atomic<float>* modo = nullptr;
    };

    struct Raw
    {
        std::atomic<float>* xlow = nullptr;
        std::atomic<float>* xhigh = nullptr;
        std::atomic<float>* midFrom = nullptr;
        std::atomic<float>* midTo = nullptr;
        std::atomic<float>* hiTo = nullptr;
        std::atomic<float>* sub = nullptr;
        std::atomic<float>* dureza = nullptr;
        std::atomic<float>* techo = nullptr;
        std::atomic<float>* clip = nullptr;
        std::atomic<float>* levantar = nullptr;
        std::atomic<float>* entrada = nullptr;
        std::atomic<float>* mezcla = nullptr;
        std::atomic<float>* salida = nullptr;
        std::atomic<float>* match = nullptr;
        std::atomic<float>* delta = nullptr;
        std::atomic<float>* calidad = nullptr;
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* fase = nullptr;
        std::array<BandRaw, 3> band {};
    };

    template <typename Sample>
    void processHostBlock (juce::AudioBuffer<Sample>& buffer);
    int effectiveQuality (float calidadRaw) const noexcept;
    bool linearPhaseRequested() const noexcept;
    void timerCallback() override;
    void publish (double inPeak, double outPeak, float truePeak);
    // Runs the current engine (and its oversampler) on the block, or skips
    // it while it rests on silence.
    void runEngine (juce::AudioBuffer<double>& block, bool silentInput);
    void pushSpectrum (const juce::AudioBuffer<double>& block);

    Raw raw;
    std::vector<TickListener*> tickListeners;
    FramePacer pacer { kTickMs };
    bool framesPace = false;
    void tick();
    std::atomic<int> truePeakReaders { 0 };
    std::atomic<int> pendingLatency { 0 };
    std::atomic<bool> latencyDirty { false };
    std::array<std::unique_ptr<tx::HalfBandOversampler>, 3> oversampler;
    std::array<tx::Engine, 3> engine;
    juce::AudioBuffer<double> scratch;
    juce::AudioBuffer<double> dryRing;
    int dryWritePos = 0, dryLength = 0;
    int quality = -1;
    int pendingQuality = -1;
    int numChannels = 2;
    double sampleRate = 48000.0;
    // The current engine and oversampler rest for this many channels (0: not
    // at rest): silence in changes nothing in them and gives silence out.
    int restingChannels = 0;
    // Consecutive zero input samples up to the last one, counted up to
    // dryLength: the dry ring's newest zeroRun samples are all zero.
    int zeroRun = 0;
    bool sleepAllowed = true;
    bool sleptLastChunk = false;
    OutputStage outputStage;
    // Last member: destroyed first, while everything it reads still exists.
    std::unique_ptr<ReaperEmbed> reaperEmbed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvexAudioProcessor)
};
