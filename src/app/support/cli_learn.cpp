#include <cstdio>

#include "cli_commands.h"

namespace zembrix::app {

int RunLearn(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: 'learn' is not available in this build\n");
    return 2;
}

}  // namespace zembrix::app
