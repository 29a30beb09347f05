#include "model/shown_notices.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "model/atomic_file.h"

namespace zembrix::model {

bool FirstShowing(const std::string& path, const std::string& key) {
    // Two threads may tell a notice at once; the file takes one key after the other.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string text;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream read;
        read << in.rdbuf();
        text = read.str();
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == key) return false;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    WriteFileAtomically(path, text + key + '\n', false);
    return true;
}

}  // namespace zembrix::model
