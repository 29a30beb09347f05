#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace zembrix::platform {
class X11HotKeys;
}

namespace zembrix::ui {

class PortalGlobalShortcuts;

// The group hot keys from anywhere on the desktop: Ctrl+Alt+F9 and Ctrl+Alt+F10 grabbed on the
// X root window, their presses delivered as pressed(id) on this object's thread.
class GlobalHotKeys : public QObject {
    Q_OBJECT
  public:
    // displayName: nullptr for $DISPLAY.
    explicit GlobalHotKeys(const char* displayName = nullptr, QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // 100: Ctrl+Alt+F9, 200: Ctrl+Alt+F10. False when the combination is held by another client
    // or there is no X display.
    bool Register(int hotKeyId);

    // On a Wayland session with the desktop portal's GlobalShortcuts the hot keys go through it
    // (the desktop lets the user confirm or change them); elsewhere through the X11 grab.
    bool usesPortal() const { return portal_ != nullptr; }
    // Neither the portal nor an X display: no hot key can work.
    bool unavailable() const;
    static constexpr const char* kUnavailableText =
        "Group hot keys are not available on this desktop: it offers no global shortcuts portal and "
        "there is no X display to grab them on. Choose the group in the window instead.";

  signals:
    void pressed(int hotKeyId);

  private:
    void Drain();

    std::unique_ptr<platform::X11HotKeys> keys_;
    QSocketNotifier* notifier_ = nullptr;
    PortalGlobalShortcuts* portal_ = nullptr;  // owned as a child
};

}  // namespace zembrix::ui
