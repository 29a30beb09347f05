#include <cstdio>

#include "cli_commands.h"

namespace zembrix::app {

int RunRecognize(const CommandLine&) {
    std::fprintf(stderr, "zembrix-cli: 'recognize' is not available in this build\n");
    return 2;
}

}  // namespace zembrix::app
