#pragma once

#include <map>
#include <optional>
#include <string>

namespace zembrix::model {

// Data files that exist but could not be read. The program holds nothing of what they contain, so
// writing one of them would replace the user's data with an empty list: each save of such a file is
// refused until it has been read.
class UnreadableFiles {
  public:
    void Remember(const std::string& path, const std::string& reason);
    void Forget(const std::string& path);
    // The message that refuses a save over `path`; nothing when it may be written.
    std::optional<std::string> RefusalFor(const std::string& path) const;

  private:
    // The same file under any spelling of its path, also through a link.
    static std::string Identity(const std::string& path);

    std::map<std::string, std::string> reasons_;
};

}  // namespace zembrix::model
