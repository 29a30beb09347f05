#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/focus_tracker.h"
#include "platform/qt/gnome_shell.h"

namespace zembrix::platform {

// The window in front on GNOME on Wayland, as Zembrix's GNOME Shell extension tells it: at every
// focus change and every new title of the focused window, on the receiver's thread.
class GnomeShellFocusTracker : public FocusTracker {
  public:
    explicit GnomeShellFocusTracker(std::shared_ptr<GnomeShell> shell);
    ~GnomeShellFocusTracker() override;

    bool Start(Listener listener) override;
    void Stop() override;

    // What the focus tracker reports of a window: its class, or where a window has none the app id
    // without ".desktop"; nothing while no window has the focus.
    static FocusedWindow Focused(const ShellWindow& window);

  private:
    void Report(const FocusedWindow& window);

    std::shared_ptr<GnomeShell> shell_;
    std::mutex listenerMutex_;  // Start's first report and the Shell's reports, one at a time
    Listener listener_;
    std::atomic<unsigned> reports_{0};
};

// On a GNOME Wayland session whose Shell runs Zembrix's extension, its focus tracker; nullptr
// elsewhere (why it is not there is on stderr when the session is GNOME's).
std::unique_ptr<FocusTracker> ConnectGnomeShellFocus();

}  // namespace zembrix::platform
