#pragma once

#include <cstdio>

#include "runtime/command_line.h"

namespace zembrix::app {

// zembrix-cli recognize [--tolerance PCT] [--framing] [--debug-log FILE] REMOTE_FILE DURATIONS_FILE
// Runs every duration of DURATIONS_FILE through recognition with the keys of REMOTE_FILE and
// prints "<n>\t<key index>\t<key name>" per recognition, n being the 1-based position of the
// code's last duration. --framing turns end-of-code framing on (the end of the file counts as a
// silence). Exit 0; 2 for a file that cannot be read or a bad argument.
int RecognizeCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);

}  // namespace zembrix::app
