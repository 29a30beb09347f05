#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zembrix::platform {

// "Start Zembrix when I log in": a desktop entry in the user's autostart folder, which the session
// starts at log-in. It lives there, not in Zembrix.ini, so the desktop's own start-up settings
// see and change the same switch.
class AutostartEntry {
  public:
    // `path` is the entry file; `command` the program and its arguments it starts.
    AutostartEntry(std::string path, std::vector<std::string> command);

    // $XDG_CONFIG_HOME/autostart/zembrix.desktop, or under ~/.config when XDG_CONFIG_HOME is unset,
    // empty or relative. Nothing when neither is usable.
    static std::optional<std::string> DefaultPath(const char* xdgConfigHome, const char* home);
    // The entry for this process: this executable with --dir set to the current folder.
    static AutostartEntry ForThisProgram();

    // The entry is there and not switched off by the desktop (Hidden=true).
    bool Enabled() const;
    // Writes or removes the entry; on failure, what went wrong.
    std::optional<std::string> SetEnabled(bool enabled) const;

    const std::string& path() const { return path_; }
    // The whole entry as written.
    std::string Contents() const;

  private:
    std::string path_;
    std::vector<std::string> command_;
};

// The Exec= value starting `command`, quoted as desktop entries require.
std::string DesktopExecValue(const std::vector<std::string>& command);

}  // namespace zembrix::platform
