#include "platform/qt/gnome_shell_focus_tracker.h"

#include <cstdio>

namespace zembrix::platform {

GnomeShellFocusTracker::GnomeShellFocusTracker(std::shared_ptr<GnomeShell> shell)
    : shell_(std::move(shell)) {}

GnomeShellFocusTracker::~GnomeShellFocusTracker() { Stop(); }

FocusedWindow GnomeShellFocusTracker::Focused(const ShellWindow& window) {
    if (window.id == 0) return {};
    std::string className = window.className;
    if (className.empty()) {
        className = window.appId;
        constexpr std::string_view kDesktop = ".desktop";
        if (className.size() > kDesktop.size() && className.ends_with(kDesktop))
            className.resize(className.size() - kDesktop.size());
    }
    return {className, window.title};
}

void GnomeShellFocusTracker::Report(const FocusedWindow& window) {
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_(window);
}

bool GnomeShellFocusTracker::Start(Listener listener) {
    {
        std::lock_guard lock(listenerMutex_);
        listener_ = std::move(listener);
    }
    shell_->SetFocusListener([this](const ShellWindow& window) {
        ++reports_;
        Report(Focused(window));
    });
    const unsigned before = reports_;
    const std::optional<ShellWindow> now = shell_->Focus();
    if (!now) {
        std::fprintf(stderr, "zembrix: GNOME Shell focus: %s\n", shell_->lastError().c_str());
        Stop();
        return false;
    }
    // A change told meanwhile is newer than the answer.
    std::lock_guard lock(listenerMutex_);
    if (reports_ == before && listener_) listener_(Focused(*now));
    return true;
}

void GnomeShellFocusTracker::Stop() {
    shell_->SetFocusListener(nullptr);
    std::lock_guard lock(listenerMutex_);
    listener_ = nullptr;
}

std::unique_ptr<FocusTracker> ConnectGnomeShellFocus() {
    std::shared_ptr<GnomeShell> shell = GnomeShell::ConnectInSession();
    if (!shell) return nullptr;
    return std::make_unique<GnomeShellFocusTracker>(std::move(shell));
}

}  // namespace zembrix::platform
