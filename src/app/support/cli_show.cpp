#include <cstdio>

#include "cli_commands.h"

namespace zembrix::app {

int RunShow(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: 'show' is not available in this build\n");
    return 2;
}

}  // namespace zembrix::app
