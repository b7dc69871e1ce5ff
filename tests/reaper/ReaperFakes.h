#pragma once

#include "ReaperEmbed.h"
#include "ReaperInterfaces.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A simulated REAPER for the embedding tests: its host interface, one track of
// FX with the four API functions over it, and its drawing bitmap. The
// interface identifiers are written out as REAPER publishes them, so a wrong
// identifier in the plug-in's declarations shows as a failed query.
namespace fakereaper
{
inline const unsigned char kHostIid[16] { 0x79, 0x65, 0x5e, 0x36, 0x77, 0xee, 0x42, 0x67,
                                          0xa5, 0x73, 0xfe, 0xf7, 0x49, 0x12, 0xc2, 0x7c };
inline const unsigned char kEmbedIid[16] { 0x04, 0x9b, 0xf9, 0xe7, 0xbc, 0x74, 0xea, 0xd0,
                                           0xc4, 0x10, 0x1e, 0x86, 0x7f, 0x72, 0x59, 0x81 };

inline const char* iid (const unsigned char (&bytes)[16]) { return reinterpret_cast<const char*> (bytes); }

// An FX identity the track refuses to report.
inline const std::string kFails = "<fails>";

// One track: FX identities in the normal and the input chain, and what the
// plug-in asked of it.
struct Track
{
    std::vector<std::string> normal, input;
    std::vector<std::pair<int, int>> shown; // TrackFX_Show (fx, flag)
    std::vector<int> asked;                 // FX whose identity was asked for
    bool buffersClean = true;               // every identity buffer came zeroed and 1024 bytes long

    // Writes the identity as a careless host might: as many bytes as fit, the
    // terminator only when there is room for it.
    bool identity (int fx, const char* parameter, char* buffer, int size)
    {
        asked.push_back (fx);
        buffersClean = buffersClean && size == 1024 && std::all_of (buffer, buffer + size, [] (char c) { return c == 0; });
        const auto& chain = fx >= reaper::kInputChain ? input : normal;
        const auto index = (size_t) (fx >= reaper::kInputChain ? fx - reaper::kInputChain : fx);
        if (std::string (parameter) != "fx_ident" || index >= chain.size() || chain[index] == kFails)
            return false;
        const auto& text = chain[index];
        std::memcpy (buffer, text.data(), std::min (text.size(), (size_t) size));
        if (text.size() < (size_t) size)
            buffer[text.size()] = 0;
        return true;
    }
};

namespace api
{
inline Track& trackOf (void* handle) { return *static_cast<Track*> (handle); }
inline int getCount (void* track) { return (int) trackOf (track).normal.size(); }
inline int getRecCount (void* track) { return (int) trackOf (track).input.size(); }
inline bool getNamedConfigParm (void* track, int fx, const char* parameter, char* buffer, int size)
{
    return trackOf (track).identity (fx, parameter, buffer, size);
}
inline void show (void* track, int fx, int flag) { trackOf (track).shown.emplace_back (fx, flag); }
} // namespace api

// REAPER's host interface over one track. Not REAPER (isReaper false): the
// query for the interface fails, as in any other host.
class Host : public reaper::IReaperHostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (isReaper && std::memcmp (queried, kHostIid, 16) == 0)
        {
            *obj = static_cast<reaper::IReaperHostApplication*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    void* PLUGIN_API getReaperApi (const char* name) override
    {
        const std::string wanted (name);
        if (missing.count (wanted) != 0)
            return nullptr;
        if (wanted == "TrackFX_GetCount")
            return reinterpret_cast<void*> (&api::getCount);
        if (wanted == "TrackFX_GetRecCount")
            return reinterpret_cast<void*> (&api::getRecCount);
        if (wanted == "TrackFX_GetNamedConfigParm")
            return reinterpret_cast<void*> (&api::getNamedConfigParm);
        if (wanted == "TrackFX_Show")
            return reinterpret_cast<void*> (&api::show);
        return nullptr;
    }
    void* PLUGIN_API getReaperParent (Steinberg::uint32 what) override
    {
        parentQueries.push_back (what);
        return hasTrack && what == 1 ? &track : nullptr;
    }

    Track track;
    bool isReaper = true;
    bool hasTrack = true;
    std::set<std::string> missing; // API functions this REAPER lacks
    std::vector<Steinberg::uint32> parentQueries;
};

// REAPER's drawing bitmap, declared here on its own with REAPER's virtual
// slots in REAPER's order (0 and 1 the destructor, then getBits, getWidth,
// getHeight, getRowSpan, isFlipped, resize, getDC, Extended) and never through
// the plug-in's declaration, so a slot missing or misplaced there calls the
// wrong function here. resize and getDC are REAPER's own business: a call
// fails the test. Rows are `span` pixels apart, followed by a guard zone;
// every pixel starts as kUntouched.
class Bitmap
{
public:
    static constexpr std::uint32_t kUntouched = 0x12345678;
    static constexpr int kGuard = 64;

    Bitmap (int w, int h, int rowSpan, bool isFlippedBitmap = false, std::intptr_t scaling = 256)
        : width (w), height (h), span (rowSpan), flipped (isFlippedBitmap), scalingReply (scaling),
          pixels ((size_t) std::max (rowSpan * h, 0) + kGuard, kUntouched)
    {
    }
    virtual ~Bitmap() = default;

    virtual std::uint32_t* getBits() { return withBits ? pixels.data() : nullptr; }
    virtual int getWidth() { return width; }
    virtual int getHeight() { return height; }
    virtual int getRowSpan() { return span; }
    virtual bool isFlipped() { return flipped; }
    virtual bool resize (int w, int h)
    {
        ADD_FAILURE() << "the plug-in resized REAPER's bitmap to " << w << " x " << h;
        return false;
    }
    virtual void* getDC()
    {
        ADD_FAILURE() << "the plug-in asked for REAPER's drawing context";
        return nullptr;
    }
    virtual std::intptr_t Extended (int id, void*)
    {
        extendedCalls.push_back (id);
        return id == 0x2003 ? scalingReply : 0;
    }

    // The bitmap as REAPER passes it with a paint message.
    std::intptr_t handle() { return (std::intptr_t) this; }

    std::uint32_t at (int x, int y) const { return pixels[(size_t) (y * span + x)]; }
    juce::Colour colourAt (int x, int y) const { return juce::Colour (at (x, y)); }
    bool untouched() const
    {
        return std::all_of (pixels.begin(), pixels.end(), [] (std::uint32_t p) { return p == kUntouched; });
    }

    // How many pixels outside the width × height picture were written.
    int writtenOutside() const
    {
        int count = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const bool inside = span > 0 && (int) (i / (size_t) span) < height && (int) (i % (size_t) span) < width;
            count += ! inside && pixels[i] != kUntouched ? 1 : 0;
        }
        return count;
    }

    // The picture as the user sees it (top row first).
    juce::Image toImage() const
    {
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), &pixels[(size_t) ((flipped ? height - 1 - y : y) * span)], (size_t) width * 4);
        return image;
    }

    int width, height, span;
    bool flipped;
    std::intptr_t scalingReply;
    bool withBits = true;
    std::vector<std::uint32_t> pixels;
    std::vector<int> extendedCalls;
};

// REAPER's draw-info record as REAPER fills it: 96 bytes, each field written
// at its byte offset (never through the plug-in's struct). Unless a test says
// otherwise the reserved fields hold garbage, which must change nothing.
class DrawInfo
{
public:
    static constexpr size_t kSize = 96;

    DrawInfo() { bytes.fill (0xa5); setInt (kContext, 1); setInt (kDpi, 256); setInt (kWheel, 0); setInt (kFlags, 0); }

    DrawInfo& view (int width, int height) { return setInt (kWidth, width).setInt (kHeight, height); }
    DrawInfo& mouse (int x, int y) { return setInt (kMouseX, x).setInt (kMouseY, y); }
    DrawInfo& wheel (int amount) { return setInt (kWheel, amount); }
    DrawInfo& flags (int value) { return setInt (kFlags, value); }
    DrawInfo& context (int value) { return setInt (kContext, value); }
    DrawInfo& dpi (int value) { return setInt (kDpi, value); }
    DrawInfo& reservedFilledWith (unsigned char value)
    {
        std::fill (bytes.begin() + 12, bytes.begin() + 24, value); // padding and the reserved double
        std::fill (bytes.begin() + 44, bytes.end(), value);        // reserved int and pointers
        return *this;
    }

    // The record as REAPER passes it with a message.
    std::intptr_t handle() const { return (std::intptr_t) bytes.data(); }

private:
    static constexpr size_t kContext = 0, kDpi = 4, kWheel = 8, kWidth = 24, kHeight = 28, kMouseX = 32, kMouseY = 36,
                            kFlags = 40;

    DrawInfo& setInt (size_t offset, int value)
    {
        std::memcpy (bytes.data() + offset, &value, sizeof value);
        return *this;
    }

    alignas (8) std::array<unsigned char, kSize> bytes;
};

// The panel with the modifier state under the test's control, recording what
// it is asked to draw and the views REAPER reports.
class Embed : public ReaperEmbed
{
public:
    using ReaperEmbed::ReaperEmbed;

    void draw (juce::Graphics& g, juce::Rectangle<float> bounds) override
    {
        drawn.push_back (bounds);
        ReaperEmbed::draw (g, bounds);
    }
    void viewsChanged (int delta) override { viewDeltas.push_back (delta); }

    bool shift = false;
    std::vector<juce::Rectangle<float>> drawn;
    std::vector<int> viewDeltas;

protected:
    bool fineHeld() const override { return shift; }
};

// The embedding interface as REAPER obtains it: through the edit controller.
inline reaper::IReaperUIEmbedInterface* interfaceOf (juce::VST3ClientExtensions& extensions)
{
    void* obj = nullptr;
    return extensions.queryIEditController (iid (kEmbedIid), &obj) == Steinberg::kResultOk
               ? static_cast<reaper::IReaperUIEmbedInterface*> (obj)
               : nullptr;
}
} // namespace fakereaper
