#include "headless_runner.h"

#include <cstdio>

namespace zembrix::app {

int RunHeadless(const CommandLine&) {
    std::fprintf(stderr, "zembrix: the headless runner is not available in this build\n");
    return 1;
}

}  // namespace zembrix::app
