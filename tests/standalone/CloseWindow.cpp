// close-window NAME: clicks the close button of the top-level X11 window
// titled NAME. The framework's standalone window draws its own title bar,
// with the close button in its top right corner, so the click lands a little
// inside that corner, with the pointer moved there too. Exits 0 once the
// window has gone, 1 if no such window is found, 3 if it stays open.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

namespace
{
bool titled (Display* display, Window w, const char* name)
{
    XTextProperty text {};
    if (XGetWMName (display, w, &text) == 0 || text.value == nullptr)
        return false;
    const bool same = std::strcmp (reinterpret_cast<const char*> (text.value), name) == 0;
    XFree (text.value);
    return same;
}

Window find (Display* display, Window w, const char* name)
{
    if (titled (display, w, name))
        return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, w, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = find (display, children[i], name);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

void click (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    const int x = attributes.width - 14, y = 13;
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

    // The framework polls the real pointer between events, so the pointer
    // itself goes to the button first; otherwise a poll between the press and
    // the release reads it elsewhere and the click is lost.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, rootX, rootY);
    XSync (display, False);

    // Motion and button events share these fields under different names.
    const auto place = [&] (auto& e, int type) {
        e.type = type;
        e.window = window;
        e.root = DefaultRootWindow (display);
        e.x = x;
        e.y = y;
        e.x_root = rootX;
        e.y_root = rootY;
        e.same_screen = True;
    };
    for (const int type : { MotionNotify, ButtonPress, ButtonRelease })
    {
        XEvent event {};
        if (type == MotionNotify)
            place (event.xmotion, type);
        else
        {
            place (event.xbutton, type);
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        }
        XSendEvent (display, window, True, type == MotionNotify ? PointerMotionMask : (type == ButtonPress ? ButtonPressMask : ButtonReleaseMask), &event);
        XFlush (display);
        usleep (100000);
    }
}

bool closesWithin (Display* display, const char* name, Window window, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 100)
    {
        if (find (display, DefaultRootWindow (display), name) != window)
            return true;
        usleep (100000);
    }
    return false;
}

// The window can go while the tree is being walked; such errors only mean
// that it is gone.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

constexpr int kClicks = 5;
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: close-window NAME\n");
        return 2;
    }
    XSetErrorHandler (ignoreErrors);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "close-window: no display\n");
        return 2;
    }
    const Window window = find (display, DefaultRootWindow (display), argv[1]);
    if (window == 0)
    {
        std::fprintf (stderr, "close-window: no window titled '%s'\n", argv[1]);
        XCloseDisplay (display);
        return 1;
    }
    // A click that arrives while the program is still busy starting can be
    // lost, as a user's would be; like a user, click again while the window
    // stays open.
    for (int attempt = 0; attempt < kClicks; ++attempt)
    {
        click (display, window);
        if (closesWithin (display, argv[1], window, 3000))
        {
            XCloseDisplay (display);
            return 0;
        }
    }
    std::fprintf (stderr, "close-window: '%s' still open after %d clicks on its close button\n", argv[1], kClicks);
    XCloseDisplay (display);
    return 3;
}
