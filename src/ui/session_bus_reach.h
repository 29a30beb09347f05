#pragma once

#include <string>

namespace zembrix::ui {

// Whether no session bus can be reached at all: no address given (`address`), no user bus socket
// in `runtimeDir`, and no dbus-launch in `launcherDir` or on `path` to start one. libdbus then
// still tries, and forks the whole process to look for dbus-launch before it fails.
bool SessionBusUnreachable(const char* address, const char* runtimeDir, const char* path,
                           const std::string& launcherDir);

// Qt's accessibility bridge asks for the session bus while the window is built, before its first
// paint. Where none can be reached, the bridge is told so at once (the address "disabled:", for that
// one question; Qt keeps the answer), and the environment is left as it was for the programs the
// window starts. Call once the application object is made.
class SessionBusQuestion {
  public:
    // Before the application object: decides from the environment.
    SessionBusQuestion();
    // After it: the bridge asks now, and the variable goes again.
    void AskNow();

  private:
    bool unreachable_ = false;
};

}  // namespace zembrix::ui
