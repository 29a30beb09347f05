#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "model/entry_slot.h"
#include "platform/x11_key_sender.h"

namespace zembrix::actions {

constexpr int32_t kVkShift = 0x10;
constexpr int32_t kVkControl = 0x11;
constexpr int32_t kVkMenu = 0x12;
constexpr int32_t kVkLeftWindows = 0x5B;
constexpr int32_t kVkRightWindows = 0x5C;

// Sends single key events of Windows virtual-key codes (only the low 8 bits count) to whichever
// window has the keyboard focus.
class KeystrokeInjector {
  public:
    virtual ~KeystrokeInjector() = default;
    virtual void SendKey(uint8_t virtualKey, bool down) = 0;
    // Why keys sent now would not arrive at the window in front; empty when they would (or when
    // the sender cannot tell).
    virtual std::string WhyKeysCannotArrive() { return {}; }
    // A key combination: every key down in place order, then every key up in the same order;
    // places holding 0 are skipped. A sender that can take the whole combination does.
    virtual void SendCombination(std::span<const int32_t> virtualKeys);
};

// The X11 back-end: hands each key, or the whole combination, to the X11 key sender, which finds
// its key on the current layout (or a spare keycode) itself.
class XTestKeystrokeInjector : public KeystrokeInjector {
  public:
    explicit XTestKeystrokeInjector(platform::X11Connection& connection) : sender_(connection) {}
    void SendKey(uint8_t virtualKey, bool down) override { sender_.SendKey(virtualKey, down); }
    void SendCombination(std::span<const int32_t> virtualKeys) override {
        sender_.SendCombination(virtualKeys);
    }

  private:
    platform::X11KeySender sender_;
};

struct KeyEvent {
    uint8_t virtualKey = 0;
    bool down = false;

    bool operator==(const KeyEvent&) const = default;
};

// Keeps every event in order; thread-safe, for tests.
class RecordingKeystrokeInjector : public KeystrokeInjector {
  public:
    void SendKey(uint8_t virtualKey, bool down) override;
    std::vector<KeyEvent> events() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<KeyEvent> events_;
};

// Sends the Entry's key combination: every key down in place order, then every key up in the same
// order; places holding 0 are skipped.
void InjectKeystrokes(KeystrokeInjector& injector, const model::EntrySlot& entry);

// "Allow To Enter System Key": Shift is held for the whole desktop while the box is ticked.
// Called on the UI thread; the box's tick is mirrored here.
class SystemKeyMode {
  public:
    explicit SystemKeyMode(KeystrokeInjector& injector) : injector_(injector) {}

    // The stored setting restores the tick at start without sending anything.
    void RestoreTick(bool ticked) { ticked_ = ticked; }
    // The box was clicked: ticked sends Shift down, unticked Shift up.
    void OnAllowSystemKeyClicked(bool ticked);
    // Ends the mode: when ticked, sends Shift up and returns true, telling the caller to untick the
    // box; otherwise does nothing and returns false.
    bool ReleaseSystemKeyMode();
    bool ticked() const { return ticked_; }

  private:
    KeystrokeInjector& injector_;
    std::atomic<bool> ticked_{false};
};

}  // namespace zembrix::actions
