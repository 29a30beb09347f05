#include <cstdio>

#include "cli_commands.h"

namespace zembrix::app {

int RunResave(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: 'resave' is not available in this build\n");
    return 2;
}

}  // namespace zembrix::app
