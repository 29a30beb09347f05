#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "display_check.h"
#include "headless_runner.h"
#include "light_runner.h"
#include "program_options.h"
#include "runtime/command_line.h"
#include "user_data_folder.h"
#ifdef ZEMBRIX_WITH_GUI
#include "ui/desktop_app.h"
#endif

int main(int argc, char** argv) {
    zembrix::runtime::CommandLine args(argc, argv);
#ifdef ZEMBRIX_WITH_GUI
    const zembrix::app::OptionRules& rules =
        args.Has("--headless") ? zembrix::app::HeadlessOptionRules() : zembrix::app::WindowOptionRules();
#else
    const zembrix::app::OptionRules& rules = zembrix::app::HeadlessOptionRules();
#endif
    if (const std::optional<int> code =
            zembrix::app::HelpOrUnknownOption("zembrix", args, rules, stdout, stderr))
        return *code;
#ifdef ZEMBRIX_WITH_GUI
    // The light runner reads "--dir @data" itself, so it gets the arguments as they came.
    if (args.Has("--headless")) zembrix::app::HandOverToLightRunner(argv);
#endif
    std::vector<std::string> expanded = args.args();
    std::string error;
    if (!zembrix::app::ExpandUserDataFolder(expanded, true, error)) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
#ifdef ZEMBRIX_WITH_GUI
    if (!args.Has("--headless")) {
        // Without a value the window would fall back to the port of the settings.
        if (args.MissingValue("--device")) {
            std::fprintf(stderr, "%s\n", zembrix::app::kDeviceNeedsPathMessage);
            return 1;
        }
        if (args.Has("--replay") && args.Has("--device")) {
            std::fprintf(stderr, "%s\n", zembrix::app::kReplayWithDeviceMessage);
            return 2;
        }
        if (!zembrix::app::WindowCanStart()) {
            std::fprintf(stderr, "%s\n", zembrix::app::kNoDisplayMessage);
            return 1;
        }
        std::vector<char*> expandedArgv{argv[0]};
        for (std::string& arg : expanded) expandedArgv.push_back(arg.data());
        expandedArgv.push_back(nullptr);
        return zembrix::ui::RunDesktop(static_cast<int>(expanded.size()) + 1, expandedArgv.data());
    }
#endif
    return zembrix::app::RunHeadless(zembrix::runtime::CommandLine(std::move(expanded)));
}
