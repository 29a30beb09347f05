#include "command_line.h"
#include "headless_runner.h"
#ifdef ZEMBRIX_WITH_GUI
#include "ui/desktop_app.h"
#endif

int main(int argc, char** argv) {
    zembrix::app::CommandLine args(argc, argv);
#ifdef ZEMBRIX_WITH_GUI
    if (!args.Has("--headless")) return zembrix::ui::RunDesktop(argc, argv);
#endif
    return zembrix::app::RunHeadless(args);
}
