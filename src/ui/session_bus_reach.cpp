#include "ui/session_bus_reach.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <cstdlib>
#include <string_view>

namespace zembrix::ui {
namespace {

bool IsExecutable(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

bool OnPath(std::string_view path, const std::string& name) {
    while (!path.empty()) {
        const size_t colon = path.find(':');
        const std::string_view folder = path.substr(0, colon);
        if (!folder.empty() && IsExecutable(std::string(folder) + "/" + name)) return true;
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

bool SessionBusUnreachable(const char* address, const char* runtimeDir, const char* path,
                           const std::string& launcherDir) {
    if (address != nullptr && *address != '\0') return false;
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        struct stat status {};
        const std::string socket = std::string(runtimeDir) + "/bus";
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return false;
    }
    const std::string launcher = "dbus-launch";
    return !IsExecutable(launcherDir + "/" + launcher) && !OnPath(path != nullptr ? path : "", launcher);
}

SessionBusQuestion::SessionBusQuestion()
    // Where libdbus itself looks for dbus-launch first.
    : unreachable_(SessionBusUnreachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                         std::getenv("XDG_RUNTIME_DIR"), std::getenv("PATH"), "/usr/bin")) {
    if (unreachable_) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void SessionBusQuestion::AskNow() {
    if (!unreachable_) return;
    QAccessible::isActive();  // makes the bridge, which asks for the bus
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unreachable_ = false;
}

}  // namespace zembrix::ui
