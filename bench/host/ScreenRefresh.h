#pragma once

// Gives the X display's default screen a display mode of its current size
// refreshing at hz, with a monitor's timings, and shows it: a bare X server
// such as Xvfb reports no refresh rate of its own. Also names the screen as
// the desktop's work area, as a window manager does. A server resets when
// its last client leaves: keep a connection open before calling this (as
// defineDesktopAtoms() does). Returns false, saying why on stderr, when there
// is no display or the server does not take the mode.
bool setScreenRefreshRate (int hz);
