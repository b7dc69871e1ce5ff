#pragma once

// Gives the X display's default screen a display mode of its current size
// refreshing at hz, with a monitor's timings, and shows it: a bare X server
// such as Xvfb reports no refresh rate of its own. Returns false, saying why
// on stderr, when there is no display or the server does not take the mode.
bool setScreenRefreshRate (int hz);
