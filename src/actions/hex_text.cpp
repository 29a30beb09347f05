#include "actions/hex_text.h"

#include <cstdio>

namespace zembrix::actions {

std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace zembrix::actions
