#include "light_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zembrix::app {

std::optional<std::string> SiblingProgram(const std::string& executable, const std::string& name) {
    const std::filesystem::path sibling = std::filesystem::path(executable).parent_path() / name;
    if (::access(sibling.c_str(), X_OK) != 0) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(sibling, error)) return std::nullopt;
    return sibling.string();
}

void HandOverToLightRunner(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    const std::optional<std::string> runner = SiblingProgram(self.string(), kLightRunnerName);
    if (!runner) return;
    ::execv(runner->c_str(), argv);
    std::fprintf(stderr, "zembrix: cannot start %s (%s); running here instead\n", runner->c_str(),
                 std::strerror(errno));
}

}  // namespace zembrix::app
