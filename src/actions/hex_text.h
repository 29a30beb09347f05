#pragma once

#include <cstdint>
#include <string>

namespace zembrix::actions {

// "0x%X": upper-case digits, no leading zeros (0x5, 0xFF, 0x0).
std::string HexText(uint32_t value);

}  // namespace zembrix::actions
