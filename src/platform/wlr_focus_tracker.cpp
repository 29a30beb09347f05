/*
 * Tracks which window has the focus on a compositor that offers the wlr foreign-toplevel protocol.
 * Connect binds the toplevel manager through the registry and does two roundtrips, so every
 * existing window and its state are known before Start. Each announced handle gets a FocusToplevel
 * whose title, app id and activated flag build up in pending fields and move to the shown ones
 * only on "done". Run, on the tracker's own thread, reads and dispatches events, asks
 * Connection::Focused for the activated window, and calls the listener only when the result
 * differs from the last report. Stop wakes that thread through an eventfd and joins it.
 */
#include "platform/wlr_focus_tracker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace zembrix::platform {

namespace {

// One window as the compositor describes it; its values count once "done" has closed a batch.
struct FocusToplevel {
    // Back pointer so that OnClosed can erase this entry from the list that owns it.
    WlrFocusTracker::Connection* connection = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // Filled by title, app_id and state events and copied into shown/activated only at "done", so
    // a half-updated window is never reported.
    FocusedWindow pending;
    bool pendingActivated = false;
    FocusedWindow shown;
    bool activated = false;
};

}  // namespace

// The destructor releases the handles and the manager before the registry and the display they
// were created on.
struct WlrFocusTracker::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    // Held by unique_ptr so the address given to each handle's listener stays fixed while the
    // vector grows.
    std::vector<std::unique_ptr<FocusToplevel>> toplevels;

    ~Connection() {
        for (auto& toplevel : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // The activated window, or nothing when none is.
    FocusedWindow Focused() const {
        // The first activated window in announcement order wins. With none activated, the default
        // FocusedWindow is returned.
        for (const auto& toplevel : toplevels)
            if (toplevel->activated) return toplevel->shown;
        return {};
    }
};

namespace {

using Connection = WlrFocusTracker::Connection;

void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<FocusToplevel*>(data)->pending.title = title ? title : "";
}
void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<FocusToplevel*>(data)->pending.className = appId ? appId : "";
}
void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// The states arrive as an array of uint32_t values, so the count is the byte size divided by four
// (size 8 holds two states). Only "activated" is kept; all other states are ignored.
void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* toplevel = static_cast<FocusToplevel*>(data);
    const auto* begin = static_cast<const uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof(uint32_t);
    toplevel->pendingActivated =
        std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}
void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<FocusToplevel*>(data);
    toplevel->shown = toplevel->pending;
    toplevel->activated = toplevel->pendingActivated;
}
// Erasing the entry frees `gone` itself, so nothing may touch it after the erase_if.
void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* gone = static_cast<FocusToplevel*>(data);
    zwlr_foreign_toplevel_handle_v1_destroy(gone->handle);
    std::erase_if(gone->connection->toplevels, [gone](const auto& t) { return t.get() == gone; });
}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// Positional: the order must match the listener struct (title, app_id, output_enter, output_leave,
// state, done, closed, parent).
constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    OnTitle, OnAppId, OnOutputEnter, OnOutputLeave, OnState, OnDone, OnClosed, OnParent,
};

// Called for each new window, including those announced right after the manager is bound during
// Connect.
void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* connection = static_cast<Connection*>(data);
    auto toplevel = std::make_unique<FocusToplevel>();
    toplevel->connection = connection;
    toplevel->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    connection->toplevels.push_back(std::move(toplevel));
}
void OnFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}

constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

// Binds only the first manager offered, at the lower of the compositor's version and 3.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* connection = static_cast<Connection*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || connection->manager)
        return;
    connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min<uint32_t>(version, 3)));
    zwlr_foreign_toplevel_manager_v1_add_listener(connection->manager, &kManagerListener, connection);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

// Any failure (no display, no manager, a failed roundtrip, no eventfd) gives nullptr. The partly
// built Connection releases whatever it already holds.
std::unique_ptr<WlrFocusTracker> WlrFocusTracker::Connect(const char* displayName) {
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(displayName);
    if (!connection->display) return nullptr;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &kRegistryListener, connection.get());
    // The globals, then the windows (with their states) the manager announces on binding.
    if (wl_display_roundtrip(connection->display) < 0 || !connection->manager ||
        wl_display_roundtrip(connection->display) < 0)
        return nullptr;
    // Non-blocking eventfd that Stop writes to so the poll in Run returns.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return nullptr;
    return std::unique_ptr<WlrFocusTracker>(new WlrFocusTracker(std::move(connection), wakeFd));
}

WlrFocusTracker::WlrFocusTracker(std::unique_ptr<Connection> connection, int wakeFd)
    : connection_(std::move(connection)), wakeFd_(wakeFd) {}

// Stop must come first because the thread may still be polling wakeFd_.
WlrFocusTracker::~WlrFocusTracker() {
    Stop();
    ::close(wakeFd_);
}

// A second Start while the thread runs keeps the first listener and still returns true.
bool WlrFocusTracker::Start(Listener listener) {
    if (thread_.joinable()) return true;
    listener_ = std::move(listener);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void WlrFocusTracker::Stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    // Retries only when interrupted by a signal; then join waits for Run to leave its loop.
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void WlrFocusTracker::Run() {
    wl_display* display = connection_->display;
    // The first report is made unconditionally, even when no window is activated.
    FocusedWindow reported = connection_->Focused();
    listener_(reported);
    for (;;) {
        // Everything read so far is handled before the thread sleeps.
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        // Sends any queued requests before sleeping.
        wl_display_flush(display);
        pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // prepare_read succeeded, so the read must be cancelled on every exit path. EINTR retries;
        // other errors end the thread.
        if (::poll(waits, 2, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR) continue;
            break;
        }
        // A write by Stop ends the thread even when compositor events are also waiting.
        if (waits[1].revents != 0) {
            wl_display_cancel_read(display);
            break;
        }
        // A window losing the focus and the next one taking it come in one batch: told once.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            std::fprintf(stderr, "zembrix: lost the connection to the Wayland compositor: %s\n",
                         std::strerror(wl_display_get_error(display)));
            break;
        }
        const FocusedWindow focused = connection_->Focused();
        if (!(focused == reported)) {
            reported = focused;
            listener_(reported);
        }
    }
}

}  // namespace zembrix::platform
