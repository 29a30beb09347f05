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
#include <QCoreApplication>

#include "platform/qt/gnome_shell.h"
#include "platform/qt/gnome_shell_focus_tracker.h"
#include "platform/qt/gnome_shell_hot_keys.h"
#include "platform/qt/gnome_shell_window_system.h"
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
    // GNOME on Wayland tells the focus, the windows and the hot keys only over D-Bus through Zembrix's
    // Shell extension, which needs Qt: the runner stays in this program there.
    const bool gnomeShell = zembrix::platform::GnomeShell::InGnomeWaylandSession();
    // The light runner reads "--dir @data" itself, so it gets the arguments as they came.
    if (args.Has("--headless") && !gnomeShell) zembrix::app::HandOverToLightRunner(argv);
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
#ifdef ZEMBRIX_WITH_GUI
    if (gnomeShell) {
        // Qt's D-Bus wants an application object; the runner's own threads take the Shell's calls.
        QCoreApplication qtCore(argc, argv);
        return zembrix::app::RunHeadless(
            zembrix::runtime::CommandLine(std::move(expanded)),
            {zembrix::platform::ConnectGnomeShellWindows, zembrix::platform::ConnectGnomeShellFocus, [] {
                 return std::unique_ptr<zembrix::platform::GlobalShortcuts>(
                     zembrix::platform::ConnectGnomeShellHotKeys());
             }});
    }
#endif
    return zembrix::app::RunHeadless(zembrix::runtime::CommandLine(std::move(expanded)));
}
