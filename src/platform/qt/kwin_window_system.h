#pragma once

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window_system.h"

namespace zembrix::platform {

// Native windows of KDE Plasma on Wayland. KWin lists its windows only to its own scripts, so each
// lookup loads a small script through KWin's scripting interface (org.kde.KWin, /Scripting); the
// script reports back by calling us on the session bus. The answers arrive on a connection and
// thread of our own. A whole lookup (load, run, report) ends within one timeout; asked on the GUI
// thread, it runs on a thread of its own while the GUI keeps drawing. Thread-safe.
class KWinWindowSystem : public platform::WindowSystem {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    // A KDE Plasma Wayland session by its environment: XDG_CURRENT_DESKTOP names KDE (it may hold
    // several names, "KDE:wayland") and WAYLAND_DISPLAY is set.
    static bool IsKdeWaylandSession(const char* currentDesktop, const char* waylandDisplay);

    // nullptr when org.kde.KWin is not on the session bus.
    static std::unique_ptr<KWinWindowSystem> Connect(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~KWinWindowSystem() override;

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(platform::WindowId window) override;

    // Why the last lookup or activation failed; empty after one that worked.
    std::string lastError() const;
    std::string LookupFailure() const override { return lastError(); }

    class Receiver;

  private:
    KWinWindowSystem(QDBusConnection connection, std::chrono::milliseconds timeout);
    // Loads and runs `script`, whose report carries `token`; the report, or nothing with
    // lastError_ set.
    std::optional<QString> RunScript(const QString& script, const QString& token);
    std::vector<platform::TopLevelWindow> LookUp();
    void Fail(const std::string& reason);

    QDBusConnection connection_;
    std::chrono::milliseconds timeout_;
    QThread thread_;
    std::unique_ptr<Receiver> receiver_;

    std::mutex lookupMutex_;  // one script at a time
    // Report hand-over from the receiver's thread.
    mutable std::mutex reportMutex_;
    std::condition_variable reported_;
    QString expectedToken_;
    std::optional<QString> report_;
    std::string lastError_;

    // KWin names windows by a UUID; ours are numbers, kept for as long as we run.
    std::map<QString, platform::WindowId> ids_;
    std::map<platform::WindowId, QString> uuids_;
    int scriptCount_ = 0;
};

}  // namespace zembrix::platform
