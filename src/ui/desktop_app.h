#pragma once

namespace zembrix::ui {

// Whether the window is to run under XWayland: on a Wayland session with an X display, unless the
// user chose a Qt platform (QT_QPA_PLATFORM). Only there can the skinned window move itself when
// dragged, the finder grab the pointer, and the hot keys fall back to an X11 grab.
bool RunUnderXWayland(const char* chosenPlatform, bool waylandSession, const char* display);

// Runs the desktop program (the skinned main window) until it closes; returns the exit code.
int RunDesktop(int argc, char** argv);

}  // namespace zembrix::ui
