// zembrix-headless: the headless runner alone, without Qt (zembrix --headless hands over to it).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "headless_runner.h"
#include "program_options.h"
#include "runtime/command_line.h"
#include "user_data_folder.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::optional<int> code =
            zembrix::app::HelpOrUnknownOption("zembrix-headless", zembrix::runtime::CommandLine(args),
                                              zembrix::app::HeadlessOptionRules(), stdout, stderr))
        return *code;
    std::string error;
    if (!zembrix::app::ExpandUserDataFolder(args, true, error)) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
    return zembrix::app::RunHeadless(zembrix::runtime::CommandLine(std::move(args)));
}
