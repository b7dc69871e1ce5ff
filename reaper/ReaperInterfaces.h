#pragma once

// The SDK header shadows a member in one of its constructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdint>

// What passes between REAPER and a plug-in that draws a small panel into
// REAPER's track and mixer strips: REAPER's two VST3 extension interfaces, the
// records and the bitmap of its embedding messages, and the few API functions
// this plug-in calls. Only what the plug-in uses is declared.
namespace reaper
{
// REAPER's host interface, found by querying the host context the plug-in is
// given.
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    // One of REAPER's API functions by name; null when there is none.
    virtual void* PLUGIN_API getReaperApi (const char* name) = 0;

    // What holds the plug-in: kParentTrack asks for its track (null when none).
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 what) = 0;
};
DECLARE_CLASS_IID (IReaperHostApplication, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)

inline constexpr Steinberg::uint32 kParentTrack = 1;

// The embedding interface REAPER asks the plug-in's edit controller for.
// REAPER sends it the messages below on its user-interface thread.
class IReaperUIEmbedInterface : public Steinberg::FUnknown
{
public:
    virtual std::intptr_t PLUGIN_API embed_message (int msg, std::intptr_t parm2, std::intptr_t parm3) = 0;
};
DECLARE_CLASS_IID (IReaperUIEmbedInterface, 0x049BF9E7, 0xBC74EAD0, 0xC4101E86, 0x7F725981)

// Message numbers (those of the Windows messages of the same meaning).
namespace msg
{
inline constexpr int isSupported = 0;
inline constexpr int create = 1;
inline constexpr int destroy = 2;
inline constexpr int paint = 15;        // parm2 Bitmap*, parm3 DrawInfo*
inline constexpr int sizeHints = 36;    // parm3 SizeHints*
inline constexpr int mouseMove = 512;   // mouse messages: parm3 DrawInfo*
inline constexpr int buttonDown = 513;
inline constexpr int buttonUp = 514;
inline constexpr int doubleClick = 515;
inline constexpr int wheel = 522;
} // namespace msg

// Answer to a message: handled, and handled with a redraw wanted.
inline constexpr std::intptr_t kHandled = 1;
inline constexpr std::intptr_t kRedraw = 0x1000000;

// What REAPER tells about the view with paint and mouse messages.
struct DrawInfo
{
    int wheel;          // 120 per notch
    int width, height;  // the view, in pixels
    int mouseX, mouseY; // in pixels
    int flags;
};

inline constexpr int kPaintOptional = 1; // DrawInfo::flags

// Size hints, laid out like the Windows MINMAXINFO record.
struct SizeHints
{
    std::int32_t preferredAspect; // width / height, 16.16 fixed point
    std::int32_t minimumAspect;
    std::int32_t reserved[4];
    std::int32_t minWidth, minHeight;
    std::int32_t maxWidth, maxHeight;
};
static_assert (offsetof (SizeHints, minWidth) == 24 && offsetof (SizeHints, maxWidth) == 32 && sizeof (SizeHints) == 40);

// REAPER's drawing bitmap: 32-bit pixels in the framework's ARGB layout, rows
// rowSpan() pixels apart, the first row at the bottom when flipped.
class Bitmap
{
public:
    virtual ~Bitmap() = default;
    virtual std::uint32_t* getBits() = 0;
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    virtual int getRowSpan() = 0;
    virtual bool isFlipped() = 0;
    virtual std::intptr_t extended (int code, void* data) = 0;
};

// Bitmap::extended code: the drawing scale in 24.8 fixed point (256 = 1.0),
// or 0 when unknown.
inline constexpr int kGetScaling = 0x2003;

// The API functions used, by the names REAPER knows them. A track is REAPER's
// opaque handle; input-chain FX are numbered from kInputChain.
inline constexpr int kInputChain = 0x1000000;
inline constexpr int kShowFloating = 3;

using TrackFxGetCount = int (*) (void* track);
using TrackFxGetRecCount = int (*) (void* track);
using TrackFxGetNamedConfigParm = bool (*) (void* track, int fx, const char* parmName, char* buffer, int bufferSize);
using TrackFxShow = void (*) (void* track, int fx, int showFlag);
} // namespace reaper
