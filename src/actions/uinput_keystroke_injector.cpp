#include "actions/uinput_keystroke_injector.h"

#include "actions/linux_key_table.h"

namespace zembrix::actions {

void UinputKeystrokeInjector::SendKey(uint8_t virtualKey, bool down) {
    const uint16_t key = LinuxKeyForVirtualKey(virtualKey);
    if (key == 0) return;
    std::lock_guard lock(mutex_);
    writer_.WriteKey(key, down);
}

}  // namespace zembrix::actions
