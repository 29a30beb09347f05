#include "user_data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zembrix::app {

std::optional<std::string> UserDataFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/zembrix";
    if (home && home[0] == '/') return std::string(home) + "/.local/share/zembrix";
    return std::nullopt;
}

bool ExpandUserDataFolder(std::vector<std::string>& args, bool create, std::string& error) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--dir" || args[i + 1] != kUserDataFolderWord) continue;
        const std::optional<std::string> folder =
            UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (!folder) {
            error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
            return false;
        }
        if (create) {
            std::error_code failure;
            std::filesystem::create_directories(*folder, failure);
            if (failure) {
                error = "cannot create " + *folder + ": " + failure.message();
                return false;
            }
        }
        args[i + 1] = *folder;
    }
    return true;
}

}  // namespace zembrix::app
