#pragma once

#include <X11/Xlib.h>

#include <string>

namespace zembrix::platform {

// The class part of the window's WM_CLASS; empty when it has none.
std::string X11WindowClassName(Display* display, Window window);

// The window's title in UTF-8: _NET_WM_NAME, else WM_NAME (Latin-1 or compound text) converted.
std::string X11WindowTitle(Display* display, Window window);

}  // namespace zembrix::platform
