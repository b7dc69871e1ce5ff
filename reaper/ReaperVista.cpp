/*
 * Turns REAPER's embedding messages into a panel that a subclass draws and controls. handle
 * dispatches by message number; paint renders draw() into a software image at REAPER's scaling and
 * copies its rows into REAPER's bitmap, skipping optional repaints whose state hash has not
 * changed. Mouse messages convert pixels to logical units with the scale of the last paint, find
 * the control under the pointer through controls(), and turn presses, drags, double clicks and the
 * wheel into host-notified change gestures; a press beside every control opens the plug-in's
 * floating window. A drag's open gesture is closed by button-up, by the last view's destruction or
 * by the destructor.
 */
#include "ReaperVista.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fam
{
namespace
{
constexpr std::intptr_t kHandledRedraw = reaper::kHandled | reaper::kRedraw;

// Answers an interface query: the embedding interface is ui (with a reference
// added); anything else is not here.
Steinberg::tresult answerQuery (ReaperVista::EmbeddedUI& ui, const Steinberg::TUID iid, void** obj)
{
    // Only the embedding interface is answered; its reference is added before it is handed out,
    // and a null out-pointer is left unwritten.
    if (obj == nullptr)
        return Steinberg::kNoInterface;
    if (std::memcmp (iid, reaper::IReaperUIEmbedInterface_iid, sizeof (Steinberg::TUID)) != 0)
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    ui.addRef();
    *obj = static_cast<reaper::IReaperUIEmbedInterface*> (&ui);
    return Steinberg::kResultOk;
}

// h = 101 h + c over the text's code points, wrapping.
std::uint64_t hashOf (const juce::String& text)
{
    std::uint64_t hash = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (std::uint64_t) p.getAndAdvance();
    return hash;
}

// The identity text as REAPER wrote it, one character per byte, up to its
// terminator. The buffer's last byte is always 0.
juce::String identText (const std::array<char, ReaperVista::kIdentSize>& bytes)
{
    std::array<juce::juce_wchar, ReaperVista::kIdentSize> wide {};
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i)
        wide[i] = (juce::juce_wchar) (unsigned char) bytes[i];
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}

template <typename Function>
Function apiFunction (reaper::IReaperHostApplication& host, const char* functionName)
{
    // Null when REAPER does not know the name; every caller checks before calling.
    return reinterpret_cast<Function> (host.getReaperApi (functionName));
}
} // namespace

Steinberg::tresult ReaperVista::EmbeddedUI::queryInterface (const Steinberg::TUID queried, void** obj)
{
    return answerQuery (*this, queried, obj);
}

Steinberg::uint32 ReaperVista::EmbeddedUI::addRef() { return (Steinberg::uint32) ++refCount; }

// Only counted: release never deletes the object.
Steinberg::uint32 ReaperVista::EmbeddedUI::release() { return (Steinberg::uint32) --refCount; }

std::intptr_t ReaperVista::EmbeddedUI::embed_message (int msg, std::intptr_t parm2, std::intptr_t parm3)
{
    return owner.handle (msg, parm2, parm3);
}

ReaperVista::~ReaperVista()
{
    // An open change gesture is ended so the host never sees a begin without an end.
    if (dragParam != nullptr)
        endDrag();
}

int32_t ReaperVista::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return answerQuery (ui, iid, obj);
}

void ReaperVista::setIHostApplication (Steinberg::FUnknown* hostContext)
{
    // Cleared first, so a context without REAPER's interface leaves no host and openPluginWindow
    // does nothing.
    host = nullptr;
    void* found = nullptr;
    if (hostContext != nullptr && hostContext->queryInterface (reaper::IReaperHostApplication_iid, &found) == Steinberg::kResultOk)
        host = static_cast<reaper::IReaperHostApplication*> (found);
}

bool ReaperVista::fineHeld() const
{
    return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
}

// The first switch takes messages that need no DrawInfo; mouse messages need parm3 and answer 0,
// not handled, without it.
std::intptr_t ReaperVista::handle (int msg, std::intptr_t parm2, std::intptr_t parm3)
{
    switch (msg)
    {
        case reaper::msg::isSupported:
            return 1;
        case reaper::msg::create:
            viewCreated();
            return 0;
        case reaper::msg::destroy:
            viewDestroyed();
            return 0;
        case reaper::msg::paint:
            if (parm2 == 0 || parm3 == 0)
                return 0;
            return paint (*reinterpret_cast<reaper::Bitmap*> (parm2), *reinterpret_cast<const reaper::DrawInfo*> (parm3));
        case reaper::msg::sizeHints:
            if (parm3 == 0)
                return 0;
            fillSizeHints (*reinterpret_cast<reaper::SizeHints*> (parm3));
            return 1;
        default:
            break;
    }

    if (parm3 == 0)
        return 0;
    const auto& info = *reinterpret_cast<const reaper::DrawInfo*> (parm3);
    switch (msg)
    {
        case reaper::msg::mouseMove:
            return drag (info);
        case reaper::msg::buttonDown:
            return press (info);
        case reaper::msg::buttonUp:
            return buttonUp();
        case reaper::msg::doubleClick:
            return doubleClick (info);
        case reaper::msg::wheel:
            return wheel (info);
        default:
            return 0;
    }
}

void ReaperVista::viewCreated()
{
    ++viewCount;
    viewsChanged (+1);
}

void ReaperVista::viewDestroyed()
{
    // A destroy without a matching create leaves the count at 0; with no view left, a drag still
    // open is ended here.
    if (viewCount > 0)
    {
        --viewCount;
        viewsChanged (-1);
    }
    if (viewCount == 0 && dragParam != nullptr)
        endDrag();
}

void ReaperVista::fillSizeHints (reaper::SizeHints& hints) const
{
    // Sizes in pixels: at least minWidth() × 20, at most 400 × 200.
    hints.preferredAspect = 0x30000; // 3.0: three times as wide as high
    hints.minimumAspect = 0x8000;    // 0.5
    hints.minWidth = minWidth();
    hints.minHeight = 20;
    hints.maxWidth = 400;
    hints.maxHeight = 200;
}

std::intptr_t ReaperVista::paint (reaper::Bitmap& bitmap, const reaper::DrawInfo& info)
{
    // Read once: the copy relies on exactly these values. Rows shorter than
    // the width would make one row's copy run into the next one's, or past
    // the last. REAPER's strips stay far below kMaxPaintSide even at its
    // largest scaling; a bigger bitmap is no strip and gets no image of its
    // size.
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    const int span = bitmap.getRowSpan();
    std::uint32_t* const bits = bitmap.getBits();
    if (width < 1 || height < 1 || width > kMaxPaintSide || height > kMaxPaintSide || span < width || bits == nullptr)
        return 0;

    const auto scaling = bitmap.Extended (reaper::kGetScaling, nullptr);
    // 24.8 fixed point: 384 gives 1.5; anything under 256 draws at 1, and 0 or less means unknown,
    // also 1. Example: 300 × 60 pixels at 1.5 are 200 × 40 logical units.
    scale = scaling > 0 ? std::max (1.0f, (float) scaling / 256.0f) : 1.0f;
    origin = {};
    logicalSize = { (float) width / scale, (float) height / scale };

    // Size and drag state join the subclass's key, so resizing or starting or ending a drag always
    // repaints.
    const auto key = stateKey() + juce::String::formatted ("|%d|%d|%d", width, height, dragParam != nullptr ? 1 : 0);
    const auto hash = hashOf (key);
    // Only optional paints are skipped, answering 0; a required one always draws and records its
    // key.
    if ((info.flags & reaper::kPaintOptional) != 0 && hash == lastPaintKey)
        return 0;
    lastPaintKey = hash;

    // Cleared to transparent; the Graphics lives in its own block so drawing is finished before
    // the rows are read.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g, { origin.x, origin.y, logicalSize.x, logicalSize.y });
    }
    copyRows (image, bits, (std::size_t) span, bitmap.isFlipped());
    return 1;
}

void ReaperVista::copyRows (const juce::Image& image, std::uint32_t* bits, std::size_t span, bool flipped)
{
    const int width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        // The image and the bitmap share a pixel layout, so each row is copied as width × 4 bytes;
        // a flipped bitmap takes image row y at row height − 1 − y.
        const auto row = (std::size_t) (flipped ? height - 1 - y : y);
        std::memcpy (bits + row * span, pixels.getLinePointer (y), (std::size_t) width * 4);
    }
}

juce::Point<float> ReaperVista::pointOf (const reaper::DrawInfo& info) const
{
    return { (float) info.mouse_x / scale, (float) info.mouse_y / scale };
}

juce::Rectangle<float> ReaperVista::boundsOf (const reaper::DrawInfo& info) const
{
    // The last paint's logical size; before any paint, the view size from info.
    if (logicalSize.x > 0.0f && logicalSize.y > 0.0f)
        return { origin.x, origin.y, logicalSize.x, logicalSize.y };
    return { 0.0f, 0.0f, (float) info.width / scale, (float) info.height / scale };
}

ReaperVista::Control ReaperVista::hit (juce::Point<float> p, juce::Rectangle<float> bounds)
{
    // The first control whose area holds the point; controls without a parameter never match, and
    // none found gives a Control with a null parameter.
    for (const auto& control : controls (bounds))
        if (control.param != nullptr && control.area.contains (p))
            return control;
    return {};
}

std::intptr_t ReaperVista::press (const reaper::DrawInfo& info)
{
    const auto point = pointOf (info);
    const auto control = hit (point, boundsOf (info));
    if (control.param == nullptr)
    {
        // A press beside every control opens the plug-in window and still counts as handled.
        openPluginWindow();
        return kHandledRedraw;
    }

    // A gesture still open is ended before the new one begins, keeping begins and ends paired.
    if (dragParam != nullptr)
        dragParam->endChangeGesture();
    control.param->beginChangeGesture();
    dragParam = control.param;
    dragFine = fineHeld();
    dragAnchorY = point.y;
    dragAnchorValue = control.param->getValue();
    return kHandledRedraw;
}

std::intptr_t ReaperVista::drag (const reaper::DrawInfo& info)
{
    if (dragParam == nullptr)
        return 0;

    // Shift pressed or let go: continue from here, so the value never jumps.
    const float y = pointOf (info).y;
    const bool fine = fineHeld();
    if (fine != dragFine)
    {
        dragAnchorY = y;
        dragFine = fine;
        dragAnchorValue = dragParam->getValue();
    }

    // 200 logical pixels up cover the whole range, 2000 with Shift.
    const float value = dragAnchorValue + (dragAnchorY - y) / (dragFine ? 2000.0f : 200.0f);
    dragParam->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    return kHandledRedraw;
}

std::intptr_t ReaperVista::buttonUp()
{
    if (dragParam == nullptr)
        return 0;
    endDrag();
    return kHandledRedraw;
}

std::intptr_t ReaperVista::doubleClick (const reaper::DrawInfo& info)
{
    const auto control = hit (pointOf (info), boundsOf (info));
    if (control.param == nullptr)
        return 0;

    if (dragParam != nullptr)
        endDrag();
    control.param->beginChangeGesture();
    // The reset is one complete gesture of its own, after any drag has been ended.
    control.param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, control.param->getDefaultValue()));
    control.param->endChangeGesture();
    return kHandledRedraw;
}

std::intptr_t ReaperVista::wheel (const reaper::DrawInfo& info)
{
    // 120 per notch; smaller amounts give fractional steps.
    const float steps = (float) info.mousewheel_amt / 120.0f;
    const auto control = hit (pointOf (info), boundsOf (info));
    if (control.param == nullptr || steps == 0.0f)
        return 0;

    const auto& range = control.param->getNormalisableRange();
    const float step = fineHeld() ? control.fineWheelStep : control.wheelStep;
    const float value = range.convertFrom0to1 (control.param->getValue()) + steps * step;
    // Example: at 40 with wheelStep 1, one notch down gives 39, clamped to the range and snapped
    // to a legal value before it is normalised.
    const float legal = range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
    control.param->beginChangeGesture();
    control.param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (legal)));
    control.param->endChangeGesture();
    return kHandledRedraw;
}

void ReaperVista::endDrag()
{
    // dragParam must not be null; every caller checks first.
    dragParam->endChangeGesture();
    dragParam = nullptr;
}

void ReaperVista::openPluginWindow()
{
    if (host == nullptr)
        return;
    void* const track = host->getReaperParent (reaper::kParentTrack);
    if (track == nullptr)
        return;

    const auto getCount = apiFunction<reaper::TrackFxGetCount> (*host, "TrackFX_GetCount");
    const auto getRecCount = apiFunction<reaper::TrackFxGetRecCount> (*host, "TrackFX_GetRecCount");
    const auto getNamedConfigParm = apiFunction<reaper::TrackFxGetNamedConfigParm> (*host, "TrackFX_GetNamedConfigParm");
    const auto show = apiFunction<reaper::TrackFxShow> (*host, "TrackFX_Show");
    if (getCount == nullptr || getRecCount == nullptr || getNamedConfigParm == nullptr || show == nullptr)
        return;

    // An FX whose identity cannot be read or is empty counts as a failure.
    const auto identOf = [&] (int fx, char* buffer, int size)
    { return getNamedConfigParm (track, fx, "fx_ident", buffer, size) && buffer[0] != 0; };
    const int index = findSoleInstance (getCount (track), getRecCount (track), name, identOf);
    // Shown only when exactly one FX on the track matches.
    if (index >= 0)
        show (track, index, reaper::kShowFloating);
}

int ReaperVista::findSoleInstance (int count, int inputCount, const juce::String& name, const IdentOf& identOf)
{
    // Counts come from REAPER: a negative one stands for an empty chain.
    count = std::max (count, 0);
    inputCount = std::max (inputCount, 0);
    // Summed in 64 bits so two large counts cannot overflow int.
    const auto total = (std::int64_t) count + inputCount;
    const auto wanted = name.toUpperCase();

    int matches = 0, found = -1;
    for (std::int64_t i = 0; i < total; ++i)
    {
        // Main chain first, 0 to count − 1, then the input chain from kInputChain. Example: count
        // 2 and inputCount 1 visit 0, 1 and kInputChain.
        const int fx = i < count ? (int) i : reaper::kInputChain + (int) (i - count);
        std::array<char, kIdentSize> buffer {};
        // One unreadable identity ends the search with −1.
        if (! identOf (fx, buffer.data(), kIdentSize))
            return -1;
        // An identity that fills the whole buffer has no terminator: cut it.
        buffer.back() = 0;
        // A case-insensitive substring test; an empty name matches every FX.
        if (name.isEmpty() || identText (buffer).toUpperCase().contains (wanted))
        {
            ++matches;
            found = fx;
        }
    }
    // No match or several give −1, so no window is guessed.
    return matches == 1 ? found : -1;
}
} // namespace fam
