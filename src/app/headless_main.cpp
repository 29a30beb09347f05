// zembrix-headless: the headless runner alone, without Qt (zembrix --headless hands over to it).
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "headless_runner.h"
#include "user_data_folder.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!zembrix::app::ExpandUserDataFolder(args, true, error)) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
    return zembrix::app::RunHeadless(zembrix::app::CommandLine(std::move(args)));
}
