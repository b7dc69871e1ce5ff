#pragma once

#include "ReaperInterfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace fam
{
// A small live panel of a plug-in inside REAPER's track and mixer strips.
// REAPER finds the embedding interface through the edit controller, sends it
// messages to size, paint and click the panel, and this class turns them into
// paints at REAPER's scale (skipped when nothing changed) and edits of the
// panel's controls with host gestures. A click outside the controls opens the
// plug-in's own window through REAPER's API. What the panel shows and which
// controls it has belong to the derived class. In other hosts nobody asks for
// the interface and nothing here runs.
class ReaperVista : public juce::VST3ClientExtensions
{
public:
    enum Layout
    {
        strip = 0,
        wide = 1,
        tall = 2
    };

    // A control of the panel, in logical coordinates. Wheel steps are in the
    // parameter's own units. No param: the record stands for no control.
    struct Control
    {
        juce::Rectangle<float> area;
        juce::RangedAudioParameter* param = nullptr;
        float wheelStep = 1.0f;
        float fineWheelStep = 0.1f;
    };

    // The interface object REAPER holds. It lives as long as its owner: the
    // count is REAPER's bookkeeping and reaching 0 deletes nothing.
    class EmbeddedUI : public reaper::IReaperUIEmbedInterface
    {
    public:
        explicit EmbeddedUI (ReaperVista& vista) : owner (vista) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;
        std::intptr_t PLUGIN_API embed_message (int msg, std::intptr_t parm2, std::intptr_t parm3) override;

    private:
        ReaperVista& owner;
        std::atomic<int> refCount { 1 };
    };

    // Whether one FX, given by REAPER's FX index, reports its identity text
    // into the buffer (of the given size).
    using IdentOf = std::function<bool (int fx, char* buffer, int size)>;

    static constexpr int kIdentSize = 1024;
    // The largest bitmap side painted, in pixels.
    static constexpr int kMaxPaintSide = 4096;

    explicit ReaperVista (juce::String pluginName) : name (std::move (pluginName)) {}
    // A drag still active ends its gesture, so the host is never left with
    // an open one.
    ~ReaperVista() override;

    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;
    void setIHostApplication (Steinberg::FUnknown* hostContext) override;

    // Paints the panel in logical coordinates.
    virtual void draw (juce::Graphics&, juce::Rectangle<float> bounds) = 0;
    // The panel's controls for a panel of that size.
    virtual std::vector<Control> controls (juce::Rectangle<float> bounds) = 0;
    // A text that changes whenever the panel's appearance would change.
    virtual juce::String stateKey() = 0;
    // +1 or −1 as REAPER creates or destroys a view.
    virtual void viewsChanged (int delta) {}
    // The smallest width REAPER should give the panel.
    virtual int minWidth() const { return 40; }

    // The first control with a param whose area holds p; else a default one.
    Control hit (juce::Point<float> p, juce::Rectangle<float> bounds);

    // REAPER's FX index of the only FX on the track (normal chain, then input
    // chain) whose identity holds the name, ignoring case; −1 when none or
    // several match or one cannot be identified.
    static int findSoleInstance (int count, int inputCount, const juce::String& name, const IdentOf& identOf);

    // Opens the plug-in's floating window in REAPER when it is the only
    // instance on its track; does nothing otherwise.
    void openPluginWindow();

    // The parameter being dragged; null when no drag is active.
    const juce::AudioProcessorParameter* draggedParameter() const { return dragParam; }

protected:
    // Whether the fine modifier (Shift) is down now: the framework's real-time
    // modifier state.
    virtual bool fineHeld() const;

private:
    std::intptr_t handle (int msg, std::intptr_t parm2, std::intptr_t parm3);
    void viewCreated();
    void viewDestroyed();
    std::intptr_t paint (reaper::Bitmap& bitmap, const reaper::DrawInfo& info);
    // The image's rows into REAPER's pixels, span pixels apart, bottom-up when flipped.
    static void copyRows (const juce::Image& image, std::uint32_t* bits, std::size_t span, bool flipped);
    void fillSizeHints (reaper::SizeHints& hints) const;
    juce::Point<float> pointOf (const reaper::DrawInfo& info) const;
    juce::Rectangle<float> boundsOf (const reaper::DrawInfo& info) const;
    std::intptr_t press (const reaper::DrawInfo& info);
    std::intptr_t drag (const reaper::DrawInfo& info);
    std::intptr_t buttonUp();
    std::intptr_t doubleClick (const reaper::DrawInfo& info);
    std::intptr_t wheel (const reaper::DrawInfo& info);
    void endDrag();

    const juce::String name;
    EmbeddedUI ui { *this };
    reaper::IReaperHostApplication* host = nullptr;
    juce::AudioProcessorParameter* dragParam = nullptr;
    float dragAnchorY = 0.0f;
    float dragAnchorValue = 0.0f;
    bool dragFine = false;
    std::uint64_t lastPaintKey = 0;
    float scale = 1.0f;
    juce::Point<float> origin;
    juce::Point<float> logicalSize;
    int viewCount = 0;

    JUCE_DECLARE_NON_COPYABLE (ReaperVista)
};
} // namespace fam
