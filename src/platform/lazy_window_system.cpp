/*
 * Wraps a WindowSystem that the factory makes on demand. Every call goes through Lookup, which
 * returns the lookup once it is made; until then it retries the factory at most once per retry
 * interval.
 */
#include "platform/lazy_window_system.h"

namespace zembrix::platform {

bool LazyWindowSystem::Connect() { return Lookup() != nullptr; }

WindowSystem* LazyWindowSystem::Lookup() {
    {
        std::lock_guard lock(mutex_);
        if (lookup_) return lookup_.get();
        const auto now = std::chrono::steady_clock::now();
        if (!factory_ || now < nextTry_) return nullptr;
        // Set before the factory runs, so other threads skip the attempt meanwhile; a null result
        // also waits a full `retry` before the next try.
        nextTry_ = now + retry_;
    }
    // Made without the lock (it talks to the desktop); a lookup another thread made meanwhile wins.
    std::unique_ptr<WindowSystem> made = factory_();
    std::lock_guard lock(mutex_);
    if (!lookup_) lookup_ = std::move(made);
    return lookup_.get();
}

std::vector<TopLevelWindow> LazyWindowSystem::TopLevelWindows() {
    WindowSystem* lookup = Lookup();
    return lookup ? lookup->TopLevelWindows() : std::vector<TopLevelWindow>{};
}

void LazyWindowSystem::SetForegroundWindow(WindowId window) {
    if (WindowSystem* lookup = Lookup()) lookup->SetForegroundWindow(window);
}

bool LazyWindowSystem::ListsEveryWindow() const {
    WindowSystem* lookup = const_cast<LazyWindowSystem*>(this)->Lookup();
    return lookup != nullptr && lookup->ListsEveryWindow();
}

}  // namespace zembrix::platform
