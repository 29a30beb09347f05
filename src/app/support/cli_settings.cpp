#include <cstdio>

#include "cli_commands.h"

namespace zembrix::app {

int RunSettings(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: 'settings' is not available in this build\n");
    return 2;
}

}  // namespace zembrix::app
