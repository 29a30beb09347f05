#pragma once

#include <cstdint>
#include <vector>

namespace zembrix::actions {

// The Linux input key code (KEY_*) a virtual keyboard sends for a stored Windows virtual-key code;
// 0 when the code has no key. Where a code has two keys it is the one the X11 sender picks: the
// left modifier, the dedicated navigation key, the main Enter.
uint16_t LinuxKeyForVirtualKey(int32_t code);

// Every key LinuxKeyForVirtualKey can give, each once: what the virtual keyboard announces.
std::vector<uint16_t> AllLinuxKeys();

}  // namespace zembrix::actions
