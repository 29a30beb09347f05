#pragma once

#include <string>
#include <string_view>

#include "protocols/remote_file.h"

namespace zembrix::protocols {

// A recording as mode2 prints it ("pulse 9000", "space 4500", "timeout 125000" lines) or as ir-ctl
// does ("+9000 -4500 ..."). Pauses of kPressPauseUs or more separate presses: each press is one
// button named `stem` (the importer numbers the twins).
constexpr uint32_t kPressPauseUs = 200000;

bool LooksLikeMode2(std::string_view firstLine);
RemoteFileContents ReadMode2Text(std::string_view text, const std::string& stem);

}  // namespace zembrix::protocols
