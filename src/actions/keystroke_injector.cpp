#include "actions/keystroke_injector.h"

#include "actions/layout_key_map.h"
#include "actions/virtual_key_table.h"

namespace zembrix::actions {

void XTestKeystrokeInjector::SendKey(uint8_t virtualKey, bool down) {
    const unsigned long keysym = KeysymForVirtualKey(virtualKey);
    // A key pressed on a borrowed keycode is released there too.
    if (keysym != 0 && sender_.HoldsSpareFor(keysym)) {
        sender_.SendKeysym(keysym, down);
        return;
    }
    if (auto layout = sender_.ReadLayout()) {
        if (auto keycode = KeycodeForVirtualKey(*layout, virtualKey)) {
            sender_.SendKeycode(*keycode, down);
            return;
        }
    }
    if (keysym != 0) sender_.SendKeysym(keysym, down);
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
    for (bool down : {true, false}) {
        for (int32_t code : entry.keyCodes) {
            if (code != 0) injector.SendKey(static_cast<uint8_t>(code & 0xFF), down);
        }
    }
}

void SystemKeyMode::OnAllowSystemKeyClicked(bool ticked) {
    ticked_ = ticked;
    injector_.SendKey(kVkShift, ticked);
}

bool SystemKeyMode::ReleaseSystemKeyMode() {
    if (!ticked_.exchange(false)) return false;
    injector_.SendKey(kVkShift, false);
    return true;
}

}  // namespace zembrix::actions
