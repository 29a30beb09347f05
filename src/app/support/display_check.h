#pragma once

namespace zembrix::app {

constexpr const char* kNoDisplayMessage = "No X display: use --headless";

// Whether the window can start: an X server answers on $DISPLAY, or Qt was told to use a platform
// of its own (QT_QPA_PLATFORM=offscreen, ...). Qt itself would abort without one.
bool WindowCanStart();

}  // namespace zembrix::app
