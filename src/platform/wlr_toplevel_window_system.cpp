/*
 * Lists the compositor's windows and activates one through the wlr foreign-toplevel protocol,
 * under a mutex for callers on any thread. OpenConnection binds the manager and a seat and
 * roundtrips twice, so the windows present at connect time are known. Each announced handle
 * becomes a Toplevel with a number of our own as its WindowId. TopLevelWindows and
 * SetForegroundWindow go through Connected, which roundtrips to take in what arrived since the
 * last call; if that fails, it opens a fresh connection whose ids continue from the old one's.
 * Only windows that have had at least one "done" are listed, in announcement order.
 */
#include "platform/wlr_toplevel_window_system.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace zembrix::platform {

struct Toplevel {
    WlrToplevelWindowSystem::Connection* connection = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // Our own number, not the protocol handle, so that a window keeps one id for as long as it is
    // known.
    WindowId id = 0;
    TopLevelWindow pending;  // title and app id arrive one by one, complete at "done"
    TopLevelWindow shown;
    // Stays false until the first "done", keeping windows whose title and app id are still
    // incomplete out of TopLevelWindows.
    bool complete = false;
};

// The destructor releases the handles, manager and seat before the registry and the display.
struct WlrToplevelWindowSystem::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels;  // in the order the compositor announced them
    // Starts at 1, so 0 (TopLevelWindow's default id) never names a window.
    WindowId nextId = 1;
    // Once set it stays set: Sync then returns false without touching the display, and Connected
    // replaces the whole Connection.
    bool broken = false;

    ~Connection() {
        for (auto& toplevel : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // Reads and handles everything the compositor has sent up to now.
    bool Sync() {
        if (broken) return false;
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "zembrix: lost the connection to the Wayland compositor: %s\n",
                         std::strerror(wl_display_get_error(display)));
            broken = true;
        }
        return !broken;
    }

    // Erasing the entry frees `gone`, so callers must not use it afterwards.
    void Forget(Toplevel* gone) {
        zwlr_foreign_toplevel_handle_v1_destroy(gone->handle);
        std::erase_if(toplevels, [gone](const std::unique_ptr<Toplevel>& t) { return t.get() == gone; });
    }
};

namespace {

using Connection = WlrToplevelWindowSystem::Connection;

void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Toplevel*>(data)->pending.title = title ? title : "";
}
void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Toplevel*>(data)->pending.className = appId ? appId : "";
}
void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// Activation state is not needed for listing, so state events are dropped.
void OnState(void*, zwlr_foreign_toplevel_handle_v1*, wl_array*) {}
void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->shown = toplevel->pending;
    toplevel->complete = true;
}
void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->connection->Forget(toplevel);
}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    OnTitle, OnAppId, OnOutputEnter, OnOutputLeave, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* connection = static_cast<Connection*>(data);
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->connection = connection;
    toplevel->handle = handle;
    // With nextId at 7, this window gets 7 and the next one 8.
    toplevel->id = connection->nextId++;
    // Set in pending so that `shown`, copied from it at "done", carries the id too.
    toplevel->pending.id = toplevel->id;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    connection->toplevels.push_back(std::move(toplevel));
}
void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    // The compositor no longer sends the list; the windows we know stay until they close.
}

constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

// Binds the first manager (version at most 3) and the first seat. Version 1 of the seat suffices,
// since it is only passed to activate.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* connection = static_cast<Connection*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
        !connection->manager) {
        const uint32_t bound = std::min<uint32_t>(version, 3);
        connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, bound));
        zwlr_foreign_toplevel_manager_v1_add_listener(connection->manager, &kManagerListener, connection);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !connection->seat) {
        connection->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

namespace {

// Window ids go on from `firstId`, so that an id of a dropped connection never names another window.
std::unique_ptr<Connection> OpenConnection(const char* displayName, WindowId firstId) {
    auto connection = std::make_unique<Connection>();
    connection->nextId = firstId;
    connection->display = wl_display_connect(displayName);
    if (!connection->display) return nullptr;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &kRegistryListener, connection.get());
    // The globals, then the windows the manager announces on binding.
    if (!connection->Sync() || !connection->manager || !connection->Sync()) return nullptr;
    return connection;
}

}  // namespace

std::unique_ptr<WlrToplevelWindowSystem> WlrToplevelWindowSystem::Connect(const char* displayName) {
    // The first connection numbers its windows from 1.
    std::unique_ptr<Connection> connection = OpenConnection(displayName, 1);
    if (!connection) return nullptr;
    return std::unique_ptr<WlrToplevelWindowSystem>(
        new WlrToplevelWindowSystem(std::move(connection), displayName));
}

// A null displayName is stored as empty, and Connected turns empty back into null.
WlrToplevelWindowSystem::WlrToplevelWindowSystem(std::unique_ptr<Connection> connection,
                                                 const char* displayName)
    : displayName_(displayName ? displayName : ""), connection_(std::move(connection)) {}

// If the old connection reached nextId 12, the fresh one numbers from 12. A caller still holding
// id 5 from the dropped connection then finds no match instead of activating another window.
bool WlrToplevelWindowSystem::Connected() {
    if (connection_->Sync()) return true;
    std::unique_ptr<Connection> fresh =
        OpenConnection(displayName_.empty() ? nullptr : displayName_.c_str(), connection_->nextId);
    if (!fresh) return false;
    connection_ = std::move(fresh);
    return true;
}

WlrToplevelWindowSystem::~WlrToplevelWindowSystem() = default;

std::vector<TopLevelWindow> WlrToplevelWindowSystem::TopLevelWindows() {
    // Taken before Connected, which may replace connection_ while another thread reads it.
    std::lock_guard lock(mutex_);
    std::vector<TopLevelWindow> windows;
    if (!Connected()) return windows;
    for (const auto& toplevel : connection_->toplevels) {
        // Windows announced but not yet through a "done" are skipped.
        if (toplevel->complete) windows.push_back(toplevel->shown);
    }
    return windows;
}

void WlrToplevelWindowSystem::SetForegroundWindow(WindowId window) {
    std::lock_guard lock(mutex_);
    // Without a seat, activation cannot be requested and the call does nothing.
    if (!Connected() || !connection_->seat) return;
    for (const auto& toplevel : connection_->toplevels) {
        // An unknown or stale id leaves the function without any request.
        if (toplevel->id != window) continue;
        zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, connection_->seat);
        connection_->Sync();  // activated before the keys that follow are sent
        return;
    }
}

}  // namespace zembrix::platform
