#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "light_runner.h"
#include "program_options.h"

namespace zembrix::app {
// Only plot draws with Qt: it is a program of its own beside this one, so that every other
// command starts without loading the Qt libraries.
int RunPlot(const runtime::CommandLine& args) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::optional<std::string> plotter =
        error ? std::nullopt : SiblingProgram(self.string(), kPlotProgramName);
    if (!plotter) {
        std::fprintf(stderr, "zembrix-cli: plot is not in this build (it was built without Qt)\n");
        return 2;
    }
    std::vector<char*> argv{const_cast<char*>(plotter->c_str())};
    for (const std::string& arg : args.args()) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(plotter->c_str(), argv.data());
    std::fprintf(stderr, "zembrix-cli: cannot start %s: %s\n", plotter->c_str(), std::strerror(errno));
    return 1;
}
}  // namespace zembrix::app

namespace {

using zembrix::app::OptionRules;

struct SubCommand {
    const char* name;
    int (*run)(const zembrix::runtime::CommandLine&);
    OptionRules rules;
};

const SubCommand kSubCommands[] = {
    {"recognize",
     zembrix::app::RunRecognize,
     {{{"--tolerance", true}, {"--framing", false}, {"--debug-log", true}},
      true,
      "usage: zembrix-cli recognize [--tolerance PCT] [--framing] [--debug-log FILE] REMOTE_FILE "
      "DURATIONS_FILE\n"}},
    {"show", zembrix::app::RunShow, {{{"--dir", true}}, false, "usage: zembrix-cli show [--dir DIR]\n"}},
    {"resave",
     zembrix::app::RunResave,
     {{{"--dir", true}}, false, "usage: zembrix-cli resave [--dir DIR]\n"}},
    {"settings",
     zembrix::app::RunSettings,
     {{{"--dir", true}, {"--save", false}}, false, "usage: zembrix-cli settings [--dir DIR] [--save]\n"}},
    {"learn",
     zembrix::app::RunLearn,
     {{{"--name", true}, {"--dir", true}, {"--replace", false}},
      true,
      "usage: zembrix-cli learn --name NAME [--dir DIR] [--replace] DURATIONS_FILE...\n"}},
    {"plot",
     zembrix::app::RunPlot,
     {{{"--dir", true}, {"--signal", true}, {"--size", true}, {"-o", true}},
      true,
      "usage: zembrix-cli plot KEY [--dir DIR] [--signal DURATIONS_FILE] [--size WxH] -o FILE.png\n"}},
    {"record",
     zembrix::app::RunRecord,
     {{{"--device", true}, {"--count", true}, {"--timeout", true}},
      false,
      "usage: zembrix-cli record [--device PATH] [--count N] [--timeout S]\n"}},
    {"group-window",
     zembrix::app::RunGroupWindow,
     {{{"--group", true}, {"--dir", true}, {"--class", true}, {"--title", true}, {"--clear", false}},
      false,
      "usage: zembrix-cli group-window --group NAME [--dir DIR] [--class CLASS] [--title TITLE] "
      "[--clear]\n"}},
    {"import",
     zembrix::app::RunImport,
     {{{"--dir", true}}, true, "usage: zembrix-cli import FILE... [--dir DIR]\n"}},
    {"export",
     zembrix::app::RunExport,
     {{{"--format", true}, {"--dir", true}, {"-o", true}},
      false,
      "usage: zembrix-cli export --format flipper|lircd [--dir DIR] -o FILE\n"}},
    {"send",
     zembrix::app::RunSend,
     {{{"--dir", true}, {"--device", true}, {"--repeat", true}},
      true,
      "usage: zembrix-cli send KEY [--dir DIR] [--device /dev/lircN] [--repeat N]\n"}},
};

std::string AllUsages() {
    std::string text;
    for (const SubCommand& command : kSubCommands) {
        std::string line = command.rules.usage;
        if (!text.empty()) line.replace(0, 6, "      ");  // "usage:" once, the others aligned under it
        text += line;
    }
    return text;
}

int Usage(std::FILE* stream, int code) {
    std::fputs(AllUsages().c_str(), stream);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr, 2);
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") return Usage(stdout, 0);
    for (const SubCommand& command : kSubCommands) {
        if (first != command.name) continue;
        const zembrix::runtime::CommandLine args(std::vector<std::string>(argv + 2, argv + argc));
        const std::string program = std::string("zembrix-cli ") + command.name;
        if (const std::optional<int> code =
                zembrix::app::HelpOrUnknownOption(program.c_str(), args, command.rules, stdout, stderr))
            return *code;
        return command.run(args);
    }
    std::fprintf(stderr, "zembrix-cli: unknown command %s\n", first.c_str());
    return Usage(stderr, 2);
}
