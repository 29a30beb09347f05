#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli_commands.h"

#ifndef ZEMBRIX_CLI_PLOT
namespace zembrix::app {
int RunPlot(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: plot is not in this build (it was built without Qt)\n");
    return 2;
}
}  // namespace zembrix::app
#endif

namespace {

struct SubCommand {
    const char* name;
    int (*run)(const zembrix::app::CommandLine&);
};

constexpr SubCommand kSubCommands[] = {
    {"recognize", zembrix::app::RunRecognize}, {"show", zembrix::app::RunShow},
    {"resave", zembrix::app::RunResave},       {"settings", zembrix::app::RunSettings},
    {"learn", zembrix::app::RunLearn},         {"plot", zembrix::app::RunPlot},
    {"record", zembrix::app::RunRecord},
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: zembrix-cli recognize [--tolerance PCT] [--framing] [--debug-log FILE] REMOTE_FILE "
        "DURATIONS_FILE\n"
        "       zembrix-cli show [--dir DIR]\n"
        "       zembrix-cli resave [--dir DIR]\n"
        "       zembrix-cli settings [--dir DIR] [--save]\n"
        "       zembrix-cli learn --name NAME [--dir DIR] [--replace] DURATIONS_FILE...\n"
        "       zembrix-cli plot KEY [--dir DIR] [--signal DURATIONS_FILE] [--size WxH] -o FILE.png\n"
        "       zembrix-cli record [--device PATH] [--count N] [--timeout S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const SubCommand& command : kSubCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(zembrix::app::CommandLine(std::vector<std::string>(argv + 2, argv + argc)));
    }
    return Usage();
}
