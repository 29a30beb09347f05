#pragma once

#include <QLineEdit>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "actions/key_capture.h"
#include "model/entry_slot.h"
#include "platform/keyboard_layout.h"
#include "platform/virtual_key_table.h"

class QKeyEvent;

namespace zembrix::ui {

// The key a Qt key event stands for: on X11 the pressed keycode read in the active `layout` (its
// place and unshifted meaning, see layout_key_map.h); else the X11 keysym the keyboard reported
// (left and right keys told apart), or, where the platform gives none (offscreen, Wayland), the
// keysym of the Qt key code.
std::optional<platform::VirtualKey> VirtualKeyForEvent(const QKeyEvent& event,
                                                       const platform::KeyboardLayout* layout = nullptr);

// The "Command" box: key presses are recorded as a key combination (its names joined by " + " and
// its virtual-key codes) instead of being typed. Alt and F10 combinations stay in the box; Tab still
// moves the focus, and Return and Escape go on to the page. Delete alone empties the box. On X11
// the box holds the keyboard while it has the focus, so window-manager keys (Alt+F4) are recorded.
class KeyCaptureEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit KeyCaptureEdit(QWidget* parent = nullptr);

    const actions::KeyCapture& capture() const { return capture_; }
    std::string captureText() const { return capture_.captureText(); }
    // The first five codes in pressed order, the places after the last code 0.
    std::array<int32_t, model::kKeyCodeCount> FirstKeyCodes() const;
    // Shows the command of a stored Entry (its codes end at the first 0).
    void ShowStoredCommand(const std::string& text, const std::array<int32_t, model::kKeyCodeCount>& codes);
    // Empties the box.
    void Clear();
    bool keyboardGrabbed() const { return keyboardGrabbed_; }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    static bool PassesOn(const QKeyEvent& event);
    void ShowCapture();
    void ReleaseKeyboard();

    actions::KeyCapture capture_;
    bool keyboardGrabbed_ = false;
};

}  // namespace zembrix::ui
