#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <string>

#include "actions/hot_key_combination.h"

class QSocketNotifier;

namespace zembrix::platform {
class GnomeShellHotKeys;
class PortalGlobalShortcuts;
class X11HotKeys;
}  // namespace zembrix::platform
namespace zembrix::model {
class MessageSink;
}

namespace zembrix::ui {

// What became of a group hot key.
enum class HotKeyOutcome {
    kGrabbed,        // it arrives from anywhere on the desktop
    kHeldElsewhere,  // another program holds the combination
    kConsoleSwitch,  // grabbed, but the keymap gives it to the server's console switch: it may not arrive
    kUnusable,       // no display, no such key, or a text that names no combination
};

// The group hot keys from anywhere on the desktop: grabbed on the X root window, their presses
// delivered as pressed(id) on this object's thread. Ctrl+Alt+F9 (100) and Ctrl+Alt+F10 (200) until
// Bind() chooses others. Where the user chose none and the keymap keeps F9/F10 for the console
// switch (a stock X keymap does), the default is Ctrl+Alt+Page Down / Page Up, which reach programs.
class GlobalHotKeys : public QObject {
    Q_OBJECT
  public:
    // displayName: nullptr for $DISPLAY.
    explicit GlobalHotKeys(const char* displayName = nullptr, QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // Grabs the current combination of `hotKeyId` (100 or 200). False when it is held by another
    // client or there is no X display. A console switch of the keymap is grabbed too (a server without
    // that action delivers it); ConsoleSwitchNotice() says it may not arrive.
    bool Register(int hotKeyId);
    // Replaces the combination of `hotKeyId` by `text` ("Ctrl+Alt+N"; empty for the default).
    HotKeyOutcome Bind(int hotKeyId, const std::string& text);
    HotKeyOutcome outcome(int hotKeyId) const;
    // The combination bound to `hotKeyId` ("Ctrl+Alt+F9"); empty when none is.
    std::string combinationText(int hotKeyId) const;
    // Whether `hotKeyId` is on the default's stand-in (the default goes to the console switch here).
    bool onStandIn(int hotKeyId) const;
    // The stand-in of the default of `hotKeyId`: "Ctrl+Alt+Page Down" for the next group.
    static const char* StandInText(int hotKeyId);

    // Which group hot keys are in force, for the status line, when the defaults were replaced by
    // their stand-ins; empty otherwise.
    std::string StandInNotice() const;

    // For the combinations the keymap gives to the console switch: a plain explanation (a server on a
    // virtual terminal may switch consoles on them) and what to do; empty when there are none.
    std::string ConsoleSwitchNotice() const;

    // On a Wayland session with the desktop portal's GlobalShortcuts the hot keys go through it
    // (the desktop lets the user confirm or change them); elsewhere through the X11 grab.
    bool usesPortal() const { return portal_ != nullptr; }
    // On GNOME on Wayland, Zembrix's GNOME Shell extension grabs them, before any portal.
    bool usesGnomeShell() const { return gnomeShell_ != nullptr; }
    // Neither the portal nor an X display: no hot key can work.
    bool unavailable() const;
    // An X11 grab on a Wayland session (no portal): the keys arrive only while an X11 program has
    // the focus.
    bool grabsUnderWayland() const;
    static constexpr const char* kXWaylandGrabText =
        "Group hot keys work only while an X11 program (XWayland) has the focus: this desktop offers no "
        "global shortcuts portal. Choose the group in the window or the tray menu otherwise.";
    static constexpr const char* kUnavailableText =
        "Group hot keys are not available on this desktop: it offers no global shortcuts portal and "
        "there is no X display to grab them on. Choose the group in the window instead.";

  signals:
    void pressed(int hotKeyId);

  private:
    struct Binding {
        actions::HotKeyCombination combination;
        HotKeyOutcome outcome = HotKeyOutcome::kUnusable;
        bool byDefault = false;  // the user chose none
        bool standIn = false;    // the default's stand-in is grabbed
    };

    HotKeyOutcome Grab(int hotKeyId, const actions::HotKeyCombination& combination);
    // Grabs the default of `hotKeyId`, or its stand-in where the default goes to the console switch.
    HotKeyOutcome GrabDefault(int hotKeyId);
    void Drain();

    std::unique_ptr<platform::X11HotKeys> keys_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, Binding> bindings_;
    platform::PortalGlobalShortcuts* portal_ = nullptr;  // owned as a child
    std::unique_ptr<platform::GnomeShellHotKeys> gnomeShell_;
    bool gnomeShellRefused_ = false;  // told by Request, on this thread, while it runs
};

// Binds the group hot keys to the chosen texts (empty: the default). A combination another program
// holds is reported as "Unable to register hotkey"; unchanged combinations are left alone. Returns
// what the user should know without being stopped by a message box (the window shows it as a
// status line and a warning sign beside "Group Hot Keys"): which keys stand in for the default,
// the console notice, and a stored text that names no combination (the one in use stays); empty
// when all is well.
std::string ApplyGroupHotKeys(GlobalHotKeys& hotKeys, const std::string& next, const std::string& previous,
                              model::MessageSink& sink);

}  // namespace zembrix::ui
