#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/focus_tracker.h"
#include "platform/global_shortcuts.h"
#include "platform/window_system.h"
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

// Back-ends of the desktop the runner cannot make itself (they need Qt's D-Bus: GNOME Shell's,
// through Zembrix's extension); the program that has them hands them over. Each may be empty or
// give nullptr, and the runner then does as without it.
struct HeadlessDesktop {
    std::function<std::unique_ptr<platform::WindowSystem>()> nativeWindows;
    std::function<std::unique_ptr<platform::FocusTracker>()> focus;
    // The group hot keys; presses come on the back-end's thread.
    std::function<std::unique_ptr<platform::GlobalShortcuts>()> hotKeys;
};
int RunHeadless(const runtime::CommandLine& args, const HeadlessDesktop& desktop);

// A relative input path made absolute against the current directory (before --dir changes it).
std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path);

}  // namespace zembrix::app
