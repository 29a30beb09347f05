#include "ui/global_hot_keys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "actions/key_sender_choice.h"
#include "actions/virtual_key_table.h"
#include "model/message_sink.h"
#include "platform/qt/portal_global_shortcuts.h"
#include "platform/x11_hotkeys.h"
#include "ui/main_window.h"

namespace zembrix::ui {
namespace {

constexpr int kNextGroupId = MainWindow::kHotKeyNextGroup;

std::string DefaultText(int hotKeyId) {
    return hotKeyId == kNextGroupId ? actions::kDefaultNextGroupHotKey : actions::kDefaultPreviousGroupHotKey;
}

unsigned int ModifierMask(const actions::HotKeyCombination& combination) {
    unsigned int mask = 0;
    if (combination.ctrl) mask |= platform::kHotKeyControl;
    if (combination.alt) mask |= platform::kHotKeyAlt;
    if (combination.shift) mask |= platform::kHotKeyShift;
    if (combination.super) mask |= platform::kHotKeySuper;
    return mask;
}

}  // namespace

GlobalHotKeys::GlobalHotKeys(const char* displayName, QObject* parent)
    : QObject(parent), keys_(std::make_unique<platform::X11HotKeys>(displayName)) {
    // An X11 grab on Wayland hears the keys only while an XWayland window has the focus.
    if (actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")) &&
        platform::PortalGlobalShortcuts::Available()) {
        portal_ = new platform::PortalGlobalShortcuts(this);
        connect(portal_, &platform::PortalGlobalShortcuts::activated, this, &GlobalHotKeys::pressed);
        connect(portal_, &platform::PortalGlobalShortcuts::failed, this, [](const QString& reason) {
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

HotKeyOutcome GlobalHotKeys::Grab(int hotKeyId, const actions::HotKeyCombination& combination) {
    if (portal_) {
        // The desktop shows the combination as a suggestion; the user may confirm or change it there.
        portal_->Add(
            hotKeyId,
            hotKeyId == kNextGroupId ? QStringLiteral("Next group") : QStringLiteral("Previous group"),
            QString::fromStdString(actions::HotKeyCombinationText(combination)).toUpper());
        bindings_[hotKeyId] = {combination, HotKeyOutcome::kGrabbed};
        return HotKeyOutcome::kGrabbed;
    }
    keys_->Unregister(hotKeyId);
    const unsigned long keysym = actions::KeysymForVirtualKey(combination.virtualKey);
    const unsigned int modifiers = ModifierMask(combination);
    HotKeyOutcome outcome = HotKeyOutcome::kUnusable;
    if (!keys_->connected() || keysym == 0) {
        outcome = HotKeyOutcome::kUnusable;
    } else if (keys_->IsConsoleSwitch(keysym, modifiers)) {
        outcome = HotKeyOutcome::kConsoleSwitch;
    } else if (keys_->Register(hotKeyId, keysym, modifiers)) {
        outcome = HotKeyOutcome::kGrabbed;
    } else {
        outcome = HotKeyOutcome::kHeldElsewhere;
    }
    bindings_[hotKeyId] = {combination, outcome};
    // Grabbing talks to the server, which may already have read events into the queue.
    QTimer::singleShot(0, this, &GlobalHotKeys::Drain);
    return outcome;
}

bool GlobalHotKeys::Register(int hotKeyId) {
    auto bound = bindings_.find(hotKeyId);
    std::optional<actions::HotKeyCombination> combination =
        bound != bindings_.end() ? bound->second.combination
                                 : actions::ParseHotKeyCombination(DefaultText(hotKeyId));
    if (!combination) return false;
    const HotKeyOutcome outcome = Grab(hotKeyId, *combination);
    return outcome == HotKeyOutcome::kGrabbed || outcome == HotKeyOutcome::kConsoleSwitch;
}

HotKeyOutcome GlobalHotKeys::Bind(int hotKeyId, const std::string& text) {
    std::optional<actions::HotKeyCombination> combination =
        actions::ParseHotKeyCombination(text.empty() ? DefaultText(hotKeyId) : text);
    if (!combination) return HotKeyOutcome::kUnusable;
    auto bound = bindings_.find(hotKeyId);
    if (bound != bindings_.end() && bound->second.combination == *combination) return bound->second.outcome;
    return Grab(hotKeyId, *combination);
}

HotKeyOutcome GlobalHotKeys::outcome(int hotKeyId) const {
    auto bound = bindings_.find(hotKeyId);
    return bound == bindings_.end() ? HotKeyOutcome::kUnusable : bound->second.outcome;
}

std::string GlobalHotKeys::ConsoleSwitchNotice() const {
    std::string names;
    int count = 0;
    for (const auto& [id, binding] : bindings_) {
        if (binding.outcome != HotKeyOutcome::kConsoleSwitch) continue;
        if (count++ > 0) names += " and ";
        names += actions::HotKeyCombinationText(binding.combination);
    }
    if (count == 0) return {};
    const bool one = count == 1;
    return names + (one ? " switches" : " switch") +
           " to a text console on this desktop: the X server acts on " + (one ? "it" : "them") +
           " before any program sees " + (one ? "it" : "them") +
           ", so the active group cannot be changed that way.\n\nChoose other group hot keys under "
           "\"Group Hot Keys\" on the Settings page.";
}

void ApplyGroupHotKeys(GlobalHotKeys& hotKeys, const std::string& next, const std::string& previous,
                       model::MessageSink& sink, bool startUp) {
    bool newConsoleSwitch = false;
    for (auto [id, text] : {std::pair{MainWindow::kHotKeyNextGroup, &next},
                            std::pair{MainWindow::kHotKeyPreviousGroup, &previous}}) {
        const HotKeyOutcome before = hotKeys.outcome(id);
        const HotKeyOutcome after = hotKeys.Bind(id, *text);
        if (after == HotKeyOutcome::kHeldElsewhere && before != after)
            sink.Notify(MainWindow::kHotKeyFailedMessage);
        if (after == HotKeyOutcome::kConsoleSwitch && before != after) newConsoleSwitch = true;
    }
    const std::string notice = hotKeys.ConsoleSwitchNotice();
    if (!notice.empty() && (startUp || newConsoleSwitch)) sink.Notify(notice);
}

void GlobalHotKeys::Drain() {
    for (int id : keys_->TakePressed()) emit pressed(id);
}

}  // namespace zembrix::ui
