#include "ui/global_hot_keys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include <cstdlib>

#include "actions/key_sender_choice.h"
#include "platform/x11_hotkeys.h"
#include "ui/portal_global_shortcuts.h"

namespace zembrix::ui {
namespace {

// X keysyms of F9 and F10 (kept here so that no X header meets the Qt ones).
constexpr unsigned long kKeysymF9 = 0xffc6;
constexpr unsigned long kKeysymF10 = 0xffc7;

}  // namespace

GlobalHotKeys::GlobalHotKeys(const char* displayName, QObject* parent)
    : QObject(parent), keys_(std::make_unique<platform::X11HotKeys>(displayName)) {
    // An X11 grab on Wayland hears the keys only while an XWayland window has the focus.
    if (actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")) &&
        PortalGlobalShortcuts::Available()) {
        portal_ = new PortalGlobalShortcuts(this);
        connect(portal_, &PortalGlobalShortcuts::activated, this, &GlobalHotKeys::pressed);
        connect(portal_, &PortalGlobalShortcuts::failed, this, [](const QString& reason) {
            std::fprintf(stderr, "zembrix: group hot keys: %s\n", reason.toLocal8Bit().constData());
        });
        return;
    }
    if (!keys_->connected()) return;
    notifier_ = new QSocketNotifier(keys_->ConnectionFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &GlobalHotKeys::Drain);
}

GlobalHotKeys::~GlobalHotKeys() = default;

bool GlobalHotKeys::unavailable() const { return !portal_ && !keys_->connected(); }

bool GlobalHotKeys::Register(int hotKeyId) {
    const unsigned long keysym = hotKeyId == 100 ? kKeysymF9 : hotKeyId == 200 ? kKeysymF10 : 0;
    if (portal_ && keysym != 0) {
        portal_->Add(hotKeyId, hotKeyId == 100 ? QStringLiteral("Next group") : QStringLiteral("Previous group"),
                     hotKeyId == 100 ? QStringLiteral("CTRL+ALT+F9") : QStringLiteral("CTRL+ALT+F10"));
        return true;
    }
    if (keysym == 0 || !keys_->Register(hotKeyId, keysym)) return false;
    // Registering talks to the server, which may already have read events into the queue.
    QTimer::singleShot(0, this, &GlobalHotKeys::Drain);
    return true;
}

void GlobalHotKeys::Drain() {
    for (int id : keys_->TakePressed()) emit pressed(id);
}

}  // namespace zembrix::ui
