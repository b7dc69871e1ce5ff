#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// A bare X server such as Xvfb runs no window manager, so the atoms that every
// desktop's window manager defines do not exist yet, and the framework's
// windowing sets window properties named by them. Defining them once makes
// the server look like a desktop. The connection stays open for the whole
// run: a server whose last client leaves resets and forgets its atoms.
void defineDesktopAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        XInternAtom (display, name, False);
}
} // namespace

// The host test loads a module that expects a message manager and a display,
// as in a real host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    defineDesktopAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
