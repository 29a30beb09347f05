#pragma once

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <memory>
#include <mutex>

#include "platform/focus_tracker.h"

class QTemporaryFile;

namespace zembrix::platform {

// The window in front on KDE Plasma (Wayland): a KWin script stays loaded while we follow the
// focus; it is told by KWin of every window activation and of every new title of the active
// window, and calls us on the session bus, on a connection and thread of our own.
class KWinFocusTracker : public FocusTracker {
  public:
    // nullptr when org.kde.KWin is not on the session bus.
    static std::unique_ptr<KWinFocusTracker> Connect();
    ~KWinFocusTracker() override;

    bool Start(Listener listener) override;
    void Stop() override;

    class Receiver;

  private:
    explicit KWinFocusTracker(QDBusConnection connection);
    void Report(const FocusedWindow& window);

    QDBusConnection connection_;
    QThread thread_;
    std::unique_ptr<Receiver> receiver_;
    std::unique_ptr<QTemporaryFile> script_;
    QString plugin_;
    std::mutex listenerMutex_;  // the receiver's thread calls it; Stop() ends those calls
    Listener listener_;
};

}  // namespace zembrix::platform
