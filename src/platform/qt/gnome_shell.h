#pragma once

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zembrix::platform {

// Said once on GNOME on Wayland while the extension does not answer.
constexpr const char* kGnomeShellExtensionOffText =
    "On GNOME on Wayland, Zembrix follows the window in front, finds target windows and hears the "
    "group hot keys through its GNOME Shell extension, which is not on. Press \"Turn On GNOME "
    "Extension\" on the Settings page, or run: gnome-extensions enable zembrix@zembrix.org. A newly "
    "installed extension loads at the next login on Wayland.";

// A window as Zembrix's GNOME Shell extension describes it. The id is Mutter's, stable while the
// window lives; the class is the X11 class or the Wayland app id, the app id the desktop file's.
struct ShellWindow {
    uint64_t id = 0;
    std::string title;
    std::string className;
    std::string appId;
};

// Zembrix's GNOME Shell extension (dist/gnome-shell) on the session bus: what GNOME on Wayland tells
// no ordinary program (the window in front, the open windows) and the keys it grants none. The
// extension answers only the owner of our well-known bus name, so this side owns it on a connection
// of its own; the extension's signals come to that connection alone and are taken on a thread of
// our own. One per process, shared by the window lookup, the focus tracker and the hot keys.
// Thread-safe.
class GnomeShell {
  public:
    static constexpr const char* kExtensionUuid = "zembrix@zembrix.org";
    static constexpr const char* kBusName = "org.zembrix.Zembrix";
    static constexpr int kCallTimeoutMs = 2000;

    // A GNOME session on Wayland by its environment: XDG_CURRENT_DESKTOP names GNOME (it may hold
    // several names, "ubuntu:GNOME") and WAYLAND_DISPLAY is set.
    static bool IsGnomeWaylandSession(const char* currentDesktop, const char* waylandDisplay);
    // The same for this process's environment.
    static bool InGnomeWaylandSession();

    // Runs `gnome-extensions enable` for the extension: empty when it worked, else what went wrong.
    // Waits for it (a few seconds at most).
    static std::string EnableExtension();

    // The process's one, made at the first call that finds the extension answering; nullptr while
    // it does not (the reason in `why`: no session bus, the bus name held by another Zembrix, the
    // extension off or not installed).
    static std::shared_ptr<GnomeShell> Connect(std::string* why = nullptr);
    // Connect, in a GNOME session on Wayland only; elsewhere nullptr at once. Where the extension
    // does not answer, says why on standard error: the back-ends that need it fall back.
    static std::shared_ptr<GnomeShell> ConnectInSession();
    ~GnomeShell();
    GnomeShell(const GnomeShell&) = delete;
    GnomeShell& operator=(const GnomeShell&) = delete;

    // The open windows a task bar shows, the topmost first; nullopt when the extension did not
    // answer (lastError() says why).
    std::optional<std::vector<ShellWindow>> Windows();
    // The window in front (id 0 when none); nullopt when the extension did not answer.
    std::optional<ShellWindow> Focus();
    // Brings the window forward; false when it is gone or the extension did not answer.
    bool Activate(uint64_t id);
    // Grabs `accelerator` (GTK's notation, "<Control><Alt>F9") for `id`, in place of the keys it
    // had; an empty one lets them go. False when the Shell refused them (another binding holds
    // them) or did not answer.
    bool BindHotKey(uint32_t id, const std::string& accelerator);
    std::string lastError() const;

    // Called on the receiver's thread at each change of the window in front or of its title.
    void SetFocusListener(std::function<void(const ShellWindow&)> listener);
    // Called on the receiver's thread at each press of a bound hot key.
    void SetHotKeyListener(std::function<void(uint32_t id)> listener);

    class Receiver;

  private:
    explicit GnomeShell(QDBusConnection connection);
    // The reply, or nothing with lastError_ set.
    std::optional<QDBusMessage> Call(const QString& method, const QVariantList& arguments);
    void ReportFocus(const ShellWindow& window);
    void ReportHotKey(uint32_t id);

    QDBusConnection connection_;
    QThread thread_;
    std::unique_ptr<Receiver> receiver_;
    // Held while a listener runs, so that clearing one ends its calls.
    std::mutex listenerMutex_;
    std::function<void(const ShellWindow&)> focusListener_;
    std::function<void(uint32_t)> hotKeyListener_;
    mutable std::mutex errorMutex_;
    std::string lastError_;
};

}  // namespace zembrix::platform
