#include "model/unreadable_files.h"

#include <filesystem>

#include "model/atomic_file.h"

namespace zembrix::model {

std::string UnreadableFiles::Identity(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(FollowLinks(path), error);
    return error ? path : absolute.lexically_normal().string();
}

void UnreadableFiles::Remember(const std::string& path, const std::string& reason) {
    reasons_[Identity(path)] = reason;
}

void UnreadableFiles::Forget(const std::string& path) { reasons_.erase(Identity(path)); }

std::optional<std::string> UnreadableFiles::RefusalFor(const std::string& path) const {
    auto found = reasons_.find(Identity(path));
    if (found == reasons_.end()) return std::nullopt;
    return "Not saved: " + path + " could not be read (" + found->second + "), so it is left as it is";
}

}  // namespace zembrix::model
