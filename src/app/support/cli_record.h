#pragma once

#include <cstdio>

#include "capture/capture_engine.h"
#include "runtime/command_line.h"

namespace zembrix::app {

// zembrix-cli record [--device PATH] [--count N] [--timeout S]
// Opens the receiver (--device, else the one Zembrix.ini in the current folder names, else its
// COM port) and prints the durations it produces in the text form --replay and recognize read:
// one line per press, starting with the silence before it; "#" lines say which receiver was opened
// and what happened to it. Ends after N durations, S seconds, or SIGINT/SIGTERM. Exit 0; 1 when
// the receiver cannot be opened; 2 for a bad argument.
int RecordCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err,
                  const capture::CaptureEngine::ReceiverOpener& opener);

}  // namespace zembrix::app
