#pragma once

namespace zembrix::ui {

// Runs the desktop program (the skinned main window) until it closes; returns the exit code.
int RunDesktop(int argc, char** argv);

}  // namespace zembrix::ui
