#pragma once

#include <map>
#include <optional>
#include <string>

namespace zembrix::model {

// Why a damaged data file is not saved over: "Not saved: <path> could not be read (file is corrupted)".
constexpr const char* kDamagedReason = "file is corrupted";

// Data files that exist but could not be read (or only in part, being damaged). The program holds nothing of
// what they contain, so writing one of them would replace the user's data with an empty list: each save of
// such a file is refused until it has been read.
class UnreadableFiles {
  public:
    void Remember(const std::string& path, const std::string& reason);
    void Forget(const std::string& path);
    // The message that refuses a save over `path`; nothing when it may be written.
    std::optional<std::string> RefusalFor(const std::string& path) const;
    bool empty() const { return reasons_.empty(); }

  private:
    // The same file under any spelling of its path, also through a link.
    static std::string Identity(const std::string& path);

    std::map<std::string, std::string> reasons_;
};

}  // namespace zembrix::model
