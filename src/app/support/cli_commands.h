#pragma once

#include "data_folder.h"

namespace zembrix::app {

// The zembrix-cli sub-commands; each returns the process exit code. Output contracts are fixed:
// outside scripts rely on them.
int RunRecognize(const runtime::CommandLine&
                     args);  // recognize [--tolerance PCT] [--framing] [--debug-log FILE] REMOTE DURATIONS
int RunShow(const runtime::CommandLine& args);      // show [--dir DIR]
int RunResave(const runtime::CommandLine& args);    // resave [--dir DIR]
int RunSettings(const runtime::CommandLine& args);  // settings [--dir DIR] [--save]
int RunLearn(const runtime::CommandLine& args);     // learn --name NAME [--dir DIR] [--replace] DURATIONS...
int RunPlot(
    const runtime::CommandLine& args);  // plot KEY [--dir DIR] [--signal DURATIONS] [--size WxH] -o PNG
int RunRecord(const runtime::CommandLine& args);  // record [--device PATH] [--count N] [--timeout S]
// group-window --group NAME [--dir DIR] [--class C] [--title T] [--clear]
int RunGroupWindow(const runtime::CommandLine& args);
int RunImport(const runtime::CommandLine& args);  // import FILE... [--dir DIR]
int RunExport(const runtime::CommandLine& args);  // export --format flipper|lircd [--dir DIR] -o FILE
int RunSend(const runtime::CommandLine& args);    // send KEY [--dir DIR] [--device PATH] [--repeat N]

}  // namespace zembrix::app
