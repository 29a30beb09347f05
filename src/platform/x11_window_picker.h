#pragma once

#include <optional>
#include <string>

#include "platform/window_picker.h"

struct _XDisplay;

namespace zembrix::platform {

// The finder on X11. The drag is an active pointer grab with the finder cursor, so the cursor is the
// finder over every window for the whole drag and the X server gives the normal cursor back by itself
// when the grab ends, also when the program ends mid-drag. The display is borrowed (the GUI passes
// its own connection, so the grab replaces the implicit grab of the button press that starts the
// drag) and must outlive the picker.
class X11WindowPicker : public WindowPicker {
  public:
    explicit X11WindowPicker(_XDisplay* display);
    ~X11WindowPicker() override;
    X11WindowPicker(const X11WindowPicker&) = delete;
    X11WindowPicker& operator=(const X11WindowPicker&) = delete;

    bool BeginDrag(unsigned long grabWindow) override;
    void EndDrag() override;
    bool dragging() const override { return dragging_; }
    std::optional<PickedWindow> WindowUnderPointer() override;

    // The innermost viewable window under the pointer, found by descending the window tree from the
    // root; 0 when the pointer is over the root window only.
    unsigned long InnermostWindowUnderPointer();
    // The application window that `window` belongs to: the one marked by the window manager (WM_STATE)
    // around or beneath it, else the nearest named window around it; 0 when there is none.
    unsigned long ApplicationWindowOf(unsigned long window);
    // Title (_NET_WM_NAME, else WM_NAME) and class (the class part of WM_CLASS); empty when unset or
    // when the window is gone.
    PickedWindow ReadWindow(unsigned long window);

  private:
    unsigned long FinderCursor();

    _XDisplay* display_;
    unsigned long cursor_ = 0;
    bool dragging_ = false;
};

}  // namespace zembrix::platform
