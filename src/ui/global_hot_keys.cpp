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

std::string Joined(const std::string& first, const std::string& second) {
    return first.empty() || second.empty() ? first + second : first + " " + second;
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
        bindings_[hotKeyId] = {combination, HotKeyOutcome::kGrabbed, false, false};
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
    bindings_[hotKeyId] = {combination, outcome, false, false};
    // Grabbing talks to the server, which may already have read events into the queue.
    QTimer::singleShot(0, this, &GlobalHotKeys::Drain);
    return outcome;
}

const char* GlobalHotKeys::StandInText(int hotKeyId) {
    return hotKeyId == kNextGroupId ? "Ctrl+Alt+Page Down" : "Ctrl+Alt+Page Up";
}

bool GlobalHotKeys::Register(int hotKeyId) {
    auto bound = bindings_.find(hotKeyId);
    HotKeyOutcome outcome = HotKeyOutcome::kUnusable;
    if (bound == bindings_.end()) {
        outcome = GrabDefault(hotKeyId);
    } else {
        // Grabbed again as it is, still the default (or its stand-in) when it was.
        const Binding kept = bound->second;
        outcome = Grab(hotKeyId, kept.combination);
        bindings_[hotKeyId].byDefault = kept.byDefault;
        bindings_[hotKeyId].standIn = kept.standIn;
    }
    return outcome == HotKeyOutcome::kGrabbed || outcome == HotKeyOutcome::kConsoleSwitch;
}

HotKeyOutcome GlobalHotKeys::GrabDefault(int hotKeyId) {
    const std::optional<actions::HotKeyCombination> usual =
        actions::ParseHotKeyCombination(DefaultText(hotKeyId));
    const std::optional<actions::HotKeyCombination> standIn =
        actions::ParseHotKeyCombination(StandInText(hotKeyId));
    if (!usual || !standIn) return HotKeyOutcome::kUnusable;
    HotKeyOutcome outcome = Grab(hotKeyId, *usual);
    bool onStandIn = false;
    if (outcome == HotKeyOutcome::kConsoleSwitch) {
        // The keymap keeps the default for the console switch: the stand-in reaches programs. Where
        // it does not either, the default stays, with the console notice.
        onStandIn = Grab(hotKeyId, *standIn) == HotKeyOutcome::kGrabbed;
        if (!onStandIn) Grab(hotKeyId, *usual);
    }
    Binding& binding = bindings_[hotKeyId];
    binding.byDefault = true;
    binding.standIn = onStandIn;
    return binding.outcome;
}

HotKeyOutcome GlobalHotKeys::Bind(int hotKeyId, const std::string& text) {
    auto bound = bindings_.find(hotKeyId);
    if (text.empty()) {
        if (bound != bindings_.end() && bound->second.byDefault) return bound->second.outcome;
        return GrabDefault(hotKeyId);
    }
    std::optional<actions::HotKeyCombination> combination = actions::ParseHotKeyCombination(text);
    if (!combination) return HotKeyOutcome::kUnusable;
    // The user's own choice is grabbed as chosen, also where it goes to the console switch.
    if (bound != bindings_.end() && !bound->second.byDefault && bound->second.combination == *combination)
        return bound->second.outcome;
    return Grab(hotKeyId, *combination);
}

bool GlobalHotKeys::onStandIn(int hotKeyId) const {
    auto bound = bindings_.find(hotKeyId);
    return bound != bindings_.end() && bound->second.standIn;
}

std::string GlobalHotKeys::StandInNotice() const {
    std::string usual;
    std::string inForce;
    for (const auto& [id, binding] : bindings_) {
        if (!binding.standIn) continue;
        usual += (usual.empty() ? "" : " and ") + DefaultText(id);
        inForce += std::string(inForce.empty() ? "" : " and ") + StandInText(id) +
                   (id == kNextGroupId ? " (next group)" : " (previous group)");
    }
    if (usual.empty()) return {};
    return "Group hot keys: " + inForce + ", because this keyboard layout keeps " + usual +
           " for switching consoles. Other keys can be chosen under \"Group Hot Keys\" on the Settings "
           "page.";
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
    return Joined(Joined(hotKeys.StandInNotice(), hotKeys.ConsoleSwitchNotice()), unusable);
}

void GlobalHotKeys::Drain() {
    for (int id : keys_->TakePressed()) emit pressed(id);
}

}  // namespace zembrix::ui
