#include "model/shown_notices.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

// The keys of the file; nothing when it is not as FirstShowing writes it (a line end missing at its
// end, or a byte no key has), with `problem` saying why.
std::optional<std::vector<std::string>> ReadKeys(const std::string& path, std::string& problem) {
    std::string text;
    const ReadResult read = ReadFile(path, text);
    if (read.status == ReadStatus::kMissing) return std::vector<std::string>{};
    if (!read.read()) {
        problem = UnableToReadMessage(path, read.reason);
        return std::nullopt;
    }
    const bool damaged =
        (!text.empty() && text.back() != '\n') || std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F;
        });
    if (damaged) {
        problem = std::string("Unable to load ") + kShownNoticesFileName + ", file is corrupted! ";
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        keys.push_back(std::move(line));
        start = end + 1;
    }
    return keys;
}

}  // namespace

bool FirstShowing(const std::string& path, const std::string& key) {
    // Two threads may tell a notice at once; the file takes one key after the other.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string problem;
    const std::optional<std::vector<std::string>> keys = ReadKeys(path, problem);
    // A file that cannot be read is never replaced: the notice is shown again instead.
    if (!keys) return true;
    if (std::find(keys->begin(), keys->end(), key) != keys->end()) return false;
    std::string text;
    for (const std::string& shown : *keys) text += shown + '\n';
    WriteFileAtomically(path, text + key + '\n', false);
    return true;
}

std::optional<std::string> ShownNoticesProblem(const std::string& path) {
    std::string problem;
    if (ReadKeys(path, problem)) return std::nullopt;
    return problem;
}

}  // namespace zembrix::model
