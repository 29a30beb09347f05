/*
 * Gives every injector a default combination built from single key sends, records events for
 * tests, and drives the system-key mode, which holds Shift down through whatever injector it was
 * given.
 */
#include "actions/keystroke_injector.h"

namespace zembrix::actions {

void KeystrokeInjector::SendCombination(std::span<const int32_t> virtualKeys) {
    // Presses first, then releases: {0x11, 0, 0x43} sends 0x11 down, 0x43 down, 0x11 up, 0x43 up.
    for (bool down : {true, false}) {
        for (int32_t code : virtualKeys) {
            if (code != 0) SendKey(static_cast<uint8_t>(code & 0xFF), down);
        }
    }
}

void RecordingKeystrokeInjector::SendKey(uint8_t virtualKey, bool down) {
    std::lock_guard lock(mutex_);
    events_.push_back({virtualKey, down});
}

std::vector<KeyEvent> RecordingKeystrokeInjector::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void RecordingKeystrokeInjector::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void InjectKeystrokes(KeystrokeInjector& injector, const model::EntrySlot& entry) {
    injector.SendCombination(entry.keyCodes);
}

void SystemKeyMode::OnAllowSystemKeyClicked(bool ticked) {
    ticked_ = ticked;
    injector_.SendKey(kVkShift, ticked);
}

bool SystemKeyMode::ReleaseSystemKeyMode() {
    // The exchange clears the tick and reads its old value in one step, so two callers send only
    // one Shift up.
    if (!ticked_.exchange(false)) return false;
    injector_.SendKey(kVkShift, false);
    return true;
}

}  // namespace zembrix::actions
