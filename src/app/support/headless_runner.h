#pragma once

#include <optional>
#include <string>

#include "runtime/command_line.h"

namespace zembrix::app {

constexpr const char* kDeviceNeedsPathMessage = "zembrix: --device needs a device path";
// A run reads one input: the receiver or a recording, never both.
constexpr const char* kReplayWithDeviceMessage =
    "zembrix: --replay and --device cannot be used together: give the receiver (--device) or a recording "
    "to replay (--replay)";

// zembrix --headless [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]
//                    [--lircd-socket PATH] [--lircd-listen [ADDR:]PORT]
//                    [--mqtt mqtt://[USER@]HOST[:PORT]] [--mqtt-node NAME]
int RunHeadless(const runtime::CommandLine& args);

// A relative input path made absolute against the current directory (before --dir changes it).
std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path);

}  // namespace zembrix::app
