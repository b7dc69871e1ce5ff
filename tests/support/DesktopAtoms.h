#pragma once

// A bare X server such as Xvfb runs no window manager, so the atoms that every
// desktop's window manager defines do not exist yet, and the framework's
// windowing sets window properties named by them. Defines them when a display
// is reachable; the connection stays open for the whole run, because a server
// whose last client leaves resets and forgets its atoms. No display: nothing.
void defineDesktopAtoms();
