#include "ui/global_hot_keys.h"

#include <QSocketNotifier>
#include <QTimer>

#include "platform/x11_hotkeys.h"

namespace zembrix::ui {
namespace {

// X keysyms of F9 and F10 (kept here so that no X header meets the Qt ones).
constexpr unsigned long kKeysymF9 = 0xffc6;
constexpr unsigned long kKeysymF10 = 0xffc7;

}  // namespace

GlobalHotKeys::GlobalHotKeys(const char* displayName, QObject* parent)
    : QObject(parent), keys_(std::make_unique<platform::X11HotKeys>(displayName)) {
    if (!keys_->connected()) return;
    notifier_ = new QSocketNotifier(keys_->ConnectionFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &GlobalHotKeys::Drain);
}

GlobalHotKeys::~GlobalHotKeys() = default;

bool GlobalHotKeys::Register(int hotKeyId) {
    const unsigned long keysym = hotKeyId == 100 ? kKeysymF9 : hotKeyId == 200 ? kKeysymF10 : 0;
    if (keysym == 0 || !keys_->Register(hotKeyId, keysym)) return false;
    // Registering talks to the server, which may already have read events into the queue.
    QTimer::singleShot(0, this, &GlobalHotKeys::Drain);
    return true;
}

void GlobalHotKeys::Drain() {
    for (int id : keys_->TakePressed()) emit pressed(id);
}

}  // namespace zembrix::ui
