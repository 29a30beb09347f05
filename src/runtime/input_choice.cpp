#include "runtime/input_choice.h"

#include <filesystem>
#include <system_error>

namespace zembrix::runtime {

std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path) {
    if (!path || path->empty() || (*path)[0] == '/') return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    return error ? path : std::optional<std::string>(absolute.string());
}

}  // namespace zembrix::runtime
