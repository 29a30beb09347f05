#include "platform/qt/gnome_shell_window_system.h"

#include <cstdio>

#include "platform/qt/gnome_shell_focus_tracker.h"

namespace zembrix::platform {

GnomeShellWindowSystem::GnomeShellWindowSystem(std::shared_ptr<GnomeShell> shell)
    : shell_(std::move(shell)) {}

std::vector<TopLevelWindow> GnomeShellWindowSystem::TopLevelWindows() {
    const std::optional<std::vector<ShellWindow>> listed = shell_->Windows();
    std::lock_guard lock(mutex_);
    failure_ = listed ? std::string() : shell_->lastError();
    if (!listed) {
        std::fprintf(stderr, "zembrix: GNOME Shell windows: %s\n", failure_.c_str());
        return {};
    }
    std::vector<TopLevelWindow> windows;
    for (const ShellWindow& window : *listed) {
        auto [known, added] = ids_.try_emplace(window.id, WindowId(ids_.size() + 1));
        if (added) mutterIds_[known->second] = window.id;
        const FocusedWindow named = GnomeShellFocusTracker::Focused(window);
        windows.push_back({known->second, named.className, named.title});
    }
    return windows;
}

void GnomeShellWindowSystem::SetForegroundWindow(WindowId window) {
    uint64_t mutterId = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = mutterIds_.find(window);
        if (found == mutterIds_.end()) return;
        mutterId = found->second;
    }
    if (!shell_->Activate(mutterId))
        std::fprintf(stderr, "zembrix: GNOME Shell windows: %s\n", shell_->lastError().c_str());
}

std::string GnomeShellWindowSystem::LookupFailure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::unique_ptr<WindowSystem> ConnectGnomeShellWindows() {
    std::shared_ptr<GnomeShell> shell = GnomeShell::ConnectInSession();
    if (!shell) return nullptr;
    return std::make_unique<GnomeShellWindowSystem>(std::move(shell));
}

}  // namespace zembrix::platform
