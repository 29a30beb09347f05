#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/qt/gnome_shell.h"
#include "platform/window_system.h"

namespace zembrix::platform {

// The open windows of GNOME on Wayland (native and XWayland ones alike), listed and raised by
// Zembrix's GNOME Shell extension. Thread-safe.
class GnomeShellWindowSystem : public WindowSystem {
  public:
    explicit GnomeShellWindowSystem(std::shared_ptr<GnomeShell> shell);

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(WindowId window) override;
    std::string LookupFailure() const override;

  private:
    std::shared_ptr<GnomeShell> shell_;
    mutable std::mutex mutex_;
    std::string failure_;
    // Mutter's ids are 64 bits wide; ours are small numbers, kept for as long as we run, so that
    // they stay clear of the bit that tags native windows (combined_window_system.h).
    std::map<uint64_t, WindowId> ids_;
    std::map<WindowId, uint64_t> mutterIds_;
};

// On a GNOME Wayland session whose Shell runs Zembrix's extension, its window lookup; nullptr
// elsewhere (why it is not there is on stderr when the session is GNOME's).
std::unique_ptr<WindowSystem> ConnectGnomeShellWindows();

}  // namespace zembrix::platform
