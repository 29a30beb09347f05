#include "ui/desktop_app.h"

#include <cstdio>

namespace zembrix::ui {

int RunDesktop(int, char**) {
    std::fprintf(stderr, "zembrix: the window is not available in this build; try --headless\n");
    return 1;
}

}  // namespace zembrix::ui
