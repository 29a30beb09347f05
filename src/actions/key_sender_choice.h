#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "actions/keystroke_injector.h"
#include "platform/uinput_keyboard.h"

namespace zembrix::actions {

enum class KeySenderKind { kXTest, kUinput };

// The KEY_SENDER setting: XTEST or UINPUT force a sender; AUTO (or no or an unknown value) takes
// XTest on an X11 session and the virtual keyboard on a Wayland one, where XTest reaches only the
// programs that run under XWayland.
KeySenderKind ChooseKeySender(const std::string& setting, bool waylandSession);

// A Wayland session by its environment: XDG_SESSION_TYPE=wayland, or a WAYLAND_DISPLAY when the
// session type is not told.
bool IsWaylandSession(const char* sessionType, const char* waylandDisplay);

// The status line of keys that XTest sent while a native Wayland window was in front.
constexpr const char* kXTestCannotReachText =
    "Keys not delivered: the window in front is not an X11 program (choose \"Keys: virtual keyboard\")";

// The message for a virtual keyboard that cannot be made: the reason, the udev rule that grants
// access, and what still works.
std::string UinputUnavailableText(const std::string& devicePath, const std::string& reason);

// Sends through the chosen sender. The virtual keyboard is made when first chosen; when it cannot
// be, `unavailable` hears the message once and keys go through XTest, which still reaches X11 and
// XWayland programs. A release always goes to the sender that sent its press, so a key held across
// a change of sender (Shift of "Allow To Enter System Key") is not left down. Thread-safe.
class SwitchingKeystrokeInjector : public KeystrokeInjector {
  public:
    SwitchingKeystrokeInjector(KeystrokeInjector& xtest, std::string uinputPath,
                               std::function<void(const std::string&)> unavailable);
    ~SwitchingKeystrokeInjector() override;

    // How the virtual keyboard's sender is made (tests put a stand-in here): the sender, or nullptr
    // with `reason` set. Without one, the device at the path is opened.
    using VirtualKeyboardMaker = std::function<std::unique_ptr<KeystrokeInjector>(std::string& reason)>;
    void SetVirtualKeyboardMaker(VirtualKeyboardMaker maker) { makeVirtualKeyboard_ = std::move(maker); }

    // On a Wayland session: whether an X client is in front, where XTest keys can arrive.
    void SetXTestReachProbe(std::function<bool()> xClientInFront) {
        xClientInFront_ = std::move(xClientInFront);
    }

    void Choose(KeySenderKind kind);
    // The sender keys go through now.
    KeySenderKind active() const;
    void SendKey(uint8_t virtualKey, bool down) override;
    // XTest keys with a native Wayland window in front go nowhere.
    std::string WhyKeysCannotArrive() override;
    // The whole combination goes to the sender chosen now, its releases with its presses.
    void SendCombination(std::span<const int32_t> virtualKeys) override;

  private:
    KeystrokeInjector& ChosenLocked();

    KeystrokeInjector& xtest_;
    std::string uinputPath_;
    std::function<void(const std::string&)> unavailable_;
    mutable std::mutex mutex_;
    KeySenderKind chosen_ = KeySenderKind::kXTest;
    bool uinputFailed_ = false;
    std::optional<platform::UinputKeyboard> keyboard_;
    std::unique_ptr<KeystrokeInjector> uinput_;
    VirtualKeyboardMaker makeVirtualKeyboard_;
    std::function<bool()> xClientInFront_;
    // The sender of each key that is down now, by virtual-key code.
    std::array<KeystrokeInjector*, 256> pressedBy_{};
};

}  // namespace zembrix::actions
