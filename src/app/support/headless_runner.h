#pragma once

#include "command_line.h"

namespace zembrix::app {

// zembrix --headless [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]
int RunHeadless(const CommandLine& args);

}  // namespace zembrix::app
