#include <cstdio>

#include "command_line.h"
#include "display_check.h"
#include "headless_runner.h"
#ifdef ZEMBRIX_WITH_GUI
#include "ui/desktop_app.h"
#endif

int main(int argc, char** argv) {
    zembrix::app::CommandLine args(argc, argv);
#ifdef ZEMBRIX_WITH_GUI
    if (!args.Has("--headless")) {
        // Without a value the window would fall back to the port of the settings.
        if (args.MissingValue("--device")) {
            std::fprintf(stderr, "%s\n", zembrix::app::kDeviceNeedsPathMessage);
            return 1;
        }
        if (!zembrix::app::WindowCanStart()) {
            std::fprintf(stderr, "%s\n", zembrix::app::kNoDisplayMessage);
            return 1;
        }
        return zembrix::ui::RunDesktop(argc, argv);
    }
#endif
    return zembrix::app::RunHeadless(args);
}
