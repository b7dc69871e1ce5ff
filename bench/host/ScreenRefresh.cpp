/*
 * Gives the X screen a display mode at its current size with the requested refresh rate. It builds
 * the mode's timings, creates the mode, adds it to the first output and switches the first CRTC to
 * it, then names a work area so the framework reads the mode. It returns whether the server
 * accepted the CRTC change.
 */
#include "ScreenRefresh.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <string>

namespace
{
// A mode of width x height at hz: the blanking a few percent of the picture,
// as a monitor's reduced-blanking timings have it.
XRRModeInfo modeOf (unsigned width, unsigned height, int hz, std::string& name)
{
    XRRModeInfo mode {};
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + 48;
    mode.hSyncEnd = width + 80;
    mode.hTotal = width + 160;
    mode.vSyncStart = height + 3;
    mode.vSyncEnd = height + 9;
    mode.vTotal = height + 46;
    // The refresh rate is dotClock / (hTotal × vTotal). For 1920×1080 at 60 Hz: 2080 × 1126 × 60 =
    // 140,524,800.
    mode.dotClock = (unsigned long) mode.hTotal * mode.vTotal * (unsigned long) hz;
    name = std::to_string (width) + "x" + std::to_string (height) + "_" + std::to_string (hz);
    // The mode's name points into the caller's string, so that string must outlive every use of
    // the mode, including XRRCreateMode.
    mode.name = name.data();
    mode.nameLength = (unsigned) name.size();
    return mode;
}
} // namespace

bool setScreenRefreshRate (int hz)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display to set a refresh rate on\n");
        return false;
    }
    const ::Window root = DefaultRootWindow (display);
    XRRScreenResources* resources = XRRGetScreenResources (display, root);
    bool done = false;
    // Only the first output and the first CRTC are changed. With neither present, nothing is set
    // and the call fails.
    if (resources != nullptr && resources->noutput > 0 && resources->ncrtc > 0)
    {
        const int screen = DefaultScreen (display);
        std::string name;
        XRRModeInfo mode = modeOf ((unsigned) DisplayWidth (display, screen), (unsigned) DisplayHeight (display, screen),
                                   hz, name);
        const RRMode id = XRRCreateMode (display, root, &mode);
        XRRAddOutputMode (display, resources->outputs[0], id);
        done = XRRSetCrtcConfig (display, resources, resources->crtcs[0], CurrentTime, 0, 0, id, RR_Rotate_0,
                                 resources->outputs, 1)
            == RRSetConfigSuccess;
        // The framework takes its displays (and their rates) from the modes
        // only on a desktop whose window manager names a work area.
        const long workArea[] { 0, 0, (long) mode.width, (long) mode.height };
        XChangeProperty (display, root, XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (workArea), 4);
        XSync (display, False);
    }
    // The resources are freed and the display closed on both paths.
    if (resources != nullptr)
        XRRFreeScreenResources (resources);
    XCloseDisplay (display);
    if (!done)
        std::fprintf (stderr, "the X server did not take a %d Hz display mode\n", hz);
    return done;
}
