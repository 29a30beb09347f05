#include "platform/autostart_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/atomic_file.h"

namespace zembrix::platform {
namespace {

// Quoting of one argument (the Exec key rules), before the value's own escaping of backslashes.
std::string QuotedArgument(const std::string& argument) {
    static constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string DesktopExecValue(const std::vector<std::string>& command) {
    std::string exec;
    for (const std::string& argument : command) {
        if (!exec.empty()) exec += ' ';
        for (char c : QuotedArgument(argument)) {
            switch (c) {
                case '\\':
                    exec += "\\\\";
                    break;  // a string value escapes its backslashes again
                case '%':
                    exec += "%%";
                    break;  // % starts a field code
                default:
                    exec += c;
            }
        }
    }
    return exec;
}

AutostartEntry::AutostartEntry(std::string path, std::vector<std::string> command)
    : path_(std::move(path)), command_(std::move(command)) {}

std::optional<std::string> AutostartEntry::DefaultPath(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + "/autostart/zembrix.desktop";
    if (home && home[0] == '/') return std::string(home) + "/.config/autostart/zembrix.desktop";
    return std::nullopt;
}

AutostartEntry AutostartEntry::ForThisProgram() {
    std::error_code error;
    std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || executable.empty()) executable = "zembrix";
    const std::string folder = std::filesystem::current_path(error).string();
    return AutostartEntry(DefaultPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).value_or(""),
                          {executable, "--dir", folder});
}

bool AutostartEntry::Enabled() const {
    if (path_.empty()) return false;
    std::ifstream entry(path_);
    if (!entry) return false;
    for (std::string line; std::getline(entry, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Hidden=true") return false;
    }
    return true;
}

std::string AutostartEntry::Contents() const {
    const std::string exec = DesktopExecValue(command_);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zembrix\n"
           "Comment=Drive the desktop with an ordinary infrared remote control\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=zembrix\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> AutostartEntry::SetEnabled(bool enabled) const {
    if (path_.empty()) return std::string("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
    std::error_code error;
    if (!enabled) {
        std::filesystem::remove(path_, error);
        if (error) return "cannot remove " + path_ + ": " + error.message();
        return std::nullopt;
    }
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    if (error) return "cannot create the folder of " + path_ + ": " + error.message();
    errno = 0;
    if (!model::WriteFileAtomically(path_, Contents())) {
        return "cannot write " + path_ + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    }
    return std::nullopt;
}

}  // namespace zembrix::platform
