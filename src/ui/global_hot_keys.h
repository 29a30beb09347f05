#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace zembrix::platform {
class X11HotKeys;
}

namespace zembrix::ui {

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

  signals:
    void pressed(int hotKeyId);

  private:
    void Drain();

    std::unique_ptr<platform::X11HotKeys> keys_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zembrix::ui
