/*
 * Decides which sender carries keystrokes and routes every key through it. ChooseKeySender and
 * IsWaylandSession turn the setting and the session's environment into a sender kind. Choose
 * records that kind and makes the virtual keyboard the first time it is picked; a failure is
 * reported once through the callback, outside the lock. SendKey and SendCombination look up the
 * chosen sender under mutex_ and call it after unlocking, while pressedBy_ remembers which sender
 * pressed each key so that its release goes back to the same one.
 */
#include "actions/key_sender_choice.h"

#include <cctype>
#include <string_view>

#include "actions/linux_key_table.h"
#include "actions/uinput_keystroke_injector.h"

namespace zembrix::actions {

KeySenderKind ChooseKeySender(const std::string& setting, bool waylandSession) {
    std::string upper = setting;
    // Case is folded so "xtest" and "Uinput" match; anything else, "AUTO" and an empty setting
    // included, falls through to the session default.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "XTEST") return KeySenderKind::kXTest;
    if (upper == "UINPUT") return KeySenderKind::kUinput;
    return waylandSession ? KeySenderKind::kUinput : KeySenderKind::kXTest;
}

bool IsWaylandSession(const char* sessionType, const char* waylandDisplay) {
    // A non-empty session type decides alone: XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY set counts
    // as X11, and only an unset or empty type lets WAYLAND_DISPLAY decide.
    if (sessionType && *sessionType) return std::string_view(sessionType) == "wayland";
    return waylandDisplay && *waylandDisplay;
}

std::string UinputUnavailableText(const std::string& devicePath, const std::string& reason) {
    return "Cannot open " + devicePath + " (" + reason +
           "), so keys reach only X11 programs. To let Zembrix press keys in every program, add the line\n" +
           platform::kUinputUdevRule +
           "\nto /etc/udev/rules.d/60-zembrix-uinput.rules, then run "
           "\"sudo modprobe uinput\" and log in again.";
}

SwitchingKeystrokeInjector::SwitchingKeystrokeInjector(KeystrokeInjector& xtest, std::string uinputPath,
                                                       std::function<void(const std::string&)> unavailable)
    : xtest_(xtest), uinputPath_(std::move(uinputPath)), unavailable_(std::move(unavailable)) {}

SwitchingKeystrokeInjector::~SwitchingKeystrokeInjector() = default;

void SwitchingKeystrokeInjector::Choose(KeySenderKind kind) {
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        chosen_ = kind;
        // Device creation is attempted at most once: an existing sender or an earlier failure
        // returns here, so the message is shown only once.
        if (kind != KeySenderKind::kUinput || uinput_ || uinputFailed_) return;
        std::string reason;
        // A maker set with SetVirtualKeyboardMaker replaces opening the device at uinputPath_.
        if (makeVirtualKeyboard_) {
            uinput_ = makeVirtualKeyboard_(reason);
            if (uinput_) return;
        } else {
            keyboard_ = platform::UinputKeyboard::Create(uinputPath_, AllLinuxKeys(), reason);
            if (keyboard_) {
                uinput_ = std::make_unique<UinputKeystrokeInjector>(keyboard_->fd());
                return;
            }
        }
        // chosen_ stays kUinput, but with uinput_ null both active() and ChosenLocked fall back to
        // XTest.
        uinputFailed_ = true;
        failure = UinputUnavailableText(uinputPath_, reason);
    }
    // Reached only on failure, because each successful or early exit above returns from the
    // function.
    if (unavailable_) unavailable_(failure);  // outside the lock: it may show a box
}

KeySenderKind SwitchingKeystrokeInjector::active() const {
    std::lock_guard lock(mutex_);
    return chosen_ == KeySenderKind::kUinput && uinput_ ? KeySenderKind::kUinput : KeySenderKind::kXTest;
}

std::string SwitchingKeystrokeInjector::WhyKeysCannotArrive() {
    // The text is given only when XTest is active, a probe is set, and the probe says no X client
    // is in front.
    if (active() != KeySenderKind::kXTest || !xClientInFront_ || xClientInFront_()) return {};
    return kXTestCannotReachText;
}

KeystrokeInjector& SwitchingKeystrokeInjector::ChosenLocked() {
    return chosen_ == KeySenderKind::kUinput && uinput_ ? *uinput_ : xtest_;
}

void SwitchingKeystrokeInjector::SendKey(uint8_t virtualKey, bool down) {
    KeystrokeInjector* target = &xtest_;
    {
        std::lock_guard lock(mutex_);
        target = &ChosenLocked();
        // A reference into the array, so the assignments below update that key's slot.
        KeystrokeInjector*& pressedBy = pressedBy_[virtualKey];
        if (down) {
            pressedBy = target;
        } else if (pressedBy != nullptr) {
            target = pressedBy;
            pressedBy = nullptr;
        }
    }
    // The send runs without holding mutex_, so Choose and other sends are not held up by it.
    target->SendKey(virtualKey, down);
}

void SwitchingKeystrokeInjector::SendCombination(std::span<const int32_t> virtualKeys) {
    KeystrokeInjector* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        target = &ChosenLocked();
        // Every key of the combination is released before the call returns: none stays pressed.
        for (int32_t code : virtualKeys) {
            // The same low-byte mask the sender applies, so 0x110 clears the slot of 0x10.
            if (code != 0) pressedBy_[static_cast<uint8_t>(code & 0xFF)] = nullptr;
        }
    }
    target->SendCombination(virtualKeys);
}

}  // namespace zembrix::actions
