/*
 * Opens its own display connection and interns each listed atom with only_if_exists set to False,
 * which creates any atom that is missing. The connection is never closed, so the server keeps the
 * atoms.
 */
#include "DesktopAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

void defineDesktopAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    // Without a display, nothing is defined and the call returns quietly.
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        XInternAtom (display, name, False);
}
