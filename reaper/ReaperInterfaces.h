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

// What REAPER tells about the view with paint and mouse messages: 96 bytes,
// laid out as REAPER lays them out on x86-64 (the double after the third int
// leaves four bytes of padding). The reserved fields are REAPER's and are
// never read.
struct DrawInfo
{
    int context;        // 0 unknown, 1 track panel, 2 mixer
    int dpi;            // 24.8 fixed point, 256 = 100 %
    int mousewheel_amt; // 120 per notch, negative downwards
    double reserved1;
    int width, height;  // the view, in pixels
    int mouse_x, mouse_y;
    int flags;
    int reserved2;
    void* reserved3[6];
};
static_assert (offsetof (DrawInfo, mousewheel_amt) == 8 && offsetof (DrawInfo, reserved1) == 16);
static_assert (offsetof (DrawInfo, width) == 24 && offsetof (DrawInfo, height) == 28);
static_assert (offsetof (DrawInfo, mouse_x) == 32 && offsetof (DrawInfo, mouse_y) == 36);
static_assert (offsetof (DrawInfo, flags) == 40 && offsetof (DrawInfo, reserved3) == 48 && sizeof (DrawInfo) == 96);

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
// getRowSpan() pixels apart, the first row at the bottom when flipped. Every
// virtual function is declared in REAPER's slot order, because REAPER calls
// through its own table and so does the plug-in: a missing slot shifts every
// one after it. resize and getDC belong to REAPER's drawing code and are never
// called from here (resize would free the pixels being written).
class Bitmap
{
public:
    virtual ~Bitmap() = default;           // slots 0 and 1
    virtual std::uint32_t* getBits() = 0;  // 2
    virtual int getWidth() = 0;            // 3
    virtual int getHeight() = 0;           // 4
    virtual int getRowSpan() = 0;          // 5
    virtual bool isFlipped() = 0;          // 6
    virtual bool resize (int w, int h) = 0; // 7
    virtual void* getDC() = 0;             // 8
    virtual std::intptr_t Extended (int id, void* data) = 0; // 9
};

// Bitmap::Extended code: the drawing scale in 24.8 fixed point (256 = 1.0),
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
