#pragma once

#include "command_line.h"

namespace zembrix::app {

// The zembrix-cli sub-commands; each returns the process exit code. Output contracts are fixed:
// outside scripts rely on them.
int RunRecognize(
    const CommandLine& args);  // recognize [--tolerance PCT] [--framing] [--debug-log FILE] REMOTE DURATIONS
int RunShow(const CommandLine& args);      // show [--dir DIR]
int RunResave(const CommandLine& args);    // resave [--dir DIR]
int RunSettings(const CommandLine& args);  // settings [--dir DIR] [--save]
int RunLearn(const CommandLine& args);     // learn --name NAME [--dir DIR] [--replace] DURATIONS...
int RunPlot(const CommandLine& args);      // plot KEY [--dir DIR] [--signal DURATIONS] [--size WxH] -o PNG
int RunRecord(const CommandLine& args);    // record [--device PATH] [--count N] [--timeout S]
// group-window --group NAME [--dir DIR] [--class C] [--title T] [--clear]
int RunGroupWindow(const CommandLine& args);
int RunImport(const CommandLine& args);  // import FILE... [--dir DIR]
int RunExport(const CommandLine& args);  // export --format flipper|lircd [--dir DIR] -o FILE
int RunSend(const CommandLine& args);    // send KEY [--dir DIR] [--device PATH] [--repeat N]

}  // namespace zembrix::app
