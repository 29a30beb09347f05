#include "data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "user_data_folder.h"

namespace zembrix::app {

std::optional<std::string> DataFolder(const runtime::CommandLine& args, std::FILE* err) {
    std::string dir = args.Value("--dir").value_or(".");
    if (dir == kUserDataFolderWord) {
        dir = UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")).value_or(dir);
    }
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return dir;
    std::fprintf(err, "zembrix-cli: %s is not a folder\n", dir.c_str());
    return std::nullopt;
}

}  // namespace zembrix::app
