#pragma once

#include <optional>
#include <string>

namespace zembrix::platform {

// What the finder reads from the window it was dropped on.
struct PickedWindow {
    std::string title;
    std::string className;

    bool operator==(const PickedWindow&) const = default;
};

// Picks a window of any program by dragging the finder onto it: BeginDrag grabs the pointer with the
// finder cursor until EndDrag; WindowUnderPointer names the innermost window under the pointer.
// A fake stands in for it in the dialog's tests.
class WindowPicker {
  public:
    virtual ~WindowPicker() = default;

    // grabWindow: the native window that receives the pointer events of the drag (its release ends
    // the drag). False when the pointer could not be grabbed.
    virtual bool BeginDrag(unsigned long grabWindow) = 0;
    virtual void EndDrag() = 0;
    virtual bool dragging() const = 0;
    // nullopt when there is no window under the pointer (only the desktop background).
    virtual std::optional<PickedWindow> WindowUnderPointer() = 0;
};

}  // namespace zembrix::platform
