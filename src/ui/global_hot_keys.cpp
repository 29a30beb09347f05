#include "ui/global_hot_keys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "actions/key_sender_choice.h"
#include "model/message_sink.h"
#include "platform/qt/gnome_shell_hot_keys.h"
#include "platform/qt/portal_global_shortcuts.h"
#include "platform/virtual_key_table.h"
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
    // GNOME on Wayland has no shortcuts portal: Zembrix's Shell extension grabs the keys there.
    gnomeShell_ = platform::ConnectGnomeShellHotKeys();
    if (gnomeShell_) {
        gnomeShell_->SetListeners({[this](int id) {
                                       QMetaObject::invokeMethod(
                                           this, [this, id] { emit pressed(id); }, Qt::QueuedConnection);
                                   },
                                   [this](const std::string& reason) {
                                       gnomeShellRefused_ = true;
                                       std::fprintf(stderr, "zembrix: group hot keys: %s\n", reason.c_str());
                                   }});
        return;
    }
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

bool GlobalHotKeys::unavailable() const { return !portal_ && !gnomeShell_ && !keys_->connected(); }

bool GlobalHotKeys::grabsUnderWayland() const {
    return !portal_ && !gnomeShell_ && keys_->connected() &&
           actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

HotKeyOutcome GlobalHotKeys::Grab(int hotKeyId, const actions::HotKeyCombination& combination) {
    if (gnomeShell_) {
        gnomeShellRefused_ = false;
        gnomeShell_->Request(hotKeyId, hotKeyId == kNextGroupId ? "Next group" : "Previous group",
                             actions::XdgShortcutTrigger(combination));
        const HotKeyOutcome outcome =
            gnomeShellRefused_ ? HotKeyOutcome::kHeldElsewhere : HotKeyOutcome::kGrabbed;
        bindings_[hotKeyId] = {combination, outcome};
        return outcome;
    }
    if (portal_) {
        // The desktop shows the combination as a suggestion; the user may confirm or change it there.
        portal_->Add(
            hotKeyId,
            hotKeyId == kNextGroupId ? QStringLiteral("Next group") : QStringLiteral("Previous group"),
            QString::fromStdString(actions::XdgShortcutTrigger(combination)));
        bindings_[hotKeyId] = {combination, HotKeyOutcome::kGrabbed};
        return HotKeyOutcome::kGrabbed;
    }
    keys_->Unregister(hotKeyId);
    const unsigned long keysym = platform::KeysymForVirtualKey(combination.virtualKey);
    const unsigned int modifiers = ModifierMask(combination);
    HotKeyOutcome outcome = HotKeyOutcome::kUnusable;
    if (!keys_->connected() || keysym == 0) {
        outcome = HotKeyOutcome::kUnusable;
    } else if (keys_->Register(hotKeyId, keysym, modifiers)) {
        // Grabbed also where the keymap gives the key to the server's console switch: a server
        // without that action, or a keymap changed later, delivers it. The user is told it may not.
        outcome = keys_->IsConsoleSwitch(keysym, modifiers) ? HotKeyOutcome::kConsoleSwitch
                                                            : HotKeyOutcome::kGrabbed;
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

std::string GlobalHotKeys::combinationText(int hotKeyId) const {
    auto bound = bindings_.find(hotKeyId);
    return bound == bindings_.end() ? std::string()
                                    : actions::HotKeyCombinationText(bound->second.combination);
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
    const char* it = one ? "it" : "them";
    // Only a server on a virtual terminal switches consoles; any server may still take the key for
    // the keymap's action without passing it on.
    const std::string what =
        keys_->ServerOnVirtualTerminal()
            ? std::string(" may switch") +
                  " to a text console on this desktop: the X server runs on a virtual terminal and may act "
                  "on " +
                  it + " before any program sees " + it + "."
            : std::string(one ? " carries" : " carry") +
                  " the console switch in this keyboard layout, and the X server may keep " + it +
                  " for that instead of passing " + it + " on.";
    return names + what +
           " If the active group does not change, choose other group hot keys under \"Group Hot Keys\" "
           "on the Settings page.";
}

std::string ApplyGroupHotKeys(GlobalHotKeys& hotKeys, const std::string& next, const std::string& previous,
                              model::MessageSink& sink) {
    std::string unusable;
    for (auto [id, text] : {std::pair{MainWindow::kHotKeyNextGroup, &next},
                            std::pair{MainWindow::kHotKeyPreviousGroup, &previous}}) {
        const HotKeyOutcome before = hotKeys.outcome(id);
        if (!text->empty() && !actions::ParseHotKeyCombination(*text)) {
            // A hand-edited or damaged line: say so instead of quietly keeping another combination.
            if (hotKeys.combinationText(id).empty()) hotKeys.Bind(id, "");
            if (!unusable.empty()) unusable += " ";
            unusable += "The group hot key \"" + *text + "\" names no key combination; " +
                        hotKeys.combinationText(id) + " stays in use.";
            continue;
        }
        const HotKeyOutcome after = hotKeys.Bind(id, *text);
        if (after == HotKeyOutcome::kHeldElsewhere && before != after)
            sink.Notify(MainWindow::kHotKeyFailedMessage);
    }
    const std::string console = hotKeys.ConsoleSwitchNotice();
    if (console.empty() || unusable.empty()) return console + unusable;
    return console + " " + unusable;
}

void GlobalHotKeys::Drain() {
    for (int id : keys_->TakePressed()) emit pressed(id);
}

}  // namespace zembrix::ui
