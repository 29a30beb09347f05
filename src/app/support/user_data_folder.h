#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zembrix::app {

// "--dir @data" names the per-user data folder, so that a menu entry or a service unit (which
// cannot read environment variables) finds the same files as the window.
constexpr const char* kUserDataFolderWord = "@data";

// $XDG_DATA_HOME/zembrix, or $HOME/.local/share/zembrix when XDG_DATA_HOME is unset, empty or
// relative (the base-directory rules ignore a relative one). Nothing when neither is usable.
std::optional<std::string> UserDataFolder(const char* xdgDataHome, const char* home);

// Replaces the value "@data" of --dir in `args` by the user data folder of this process's
// environment, creating it (with its parents) when `create` is set. False, with the reason in
// `error`, when the folder cannot be named or made; other arguments are left as they are.
bool ExpandUserDataFolder(std::vector<std::string>& args, bool create, std::string& error);

}  // namespace zembrix::app
