#include "capture/debug_log.h"

namespace zembrix::capture {

DebugLog::~DebugLog() { Close(); }

bool DebugLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    {
        std::lock_guard lock(mutex_);
        if (file_ != nullptr) std::fclose(file_);
        file_ = file;
    }
    debugMode_.store(true, std::memory_order_release);
    return true;
}

void DebugLog::Close() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

void DebugLog::Write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    buffer_.clear();
    for (char c : text) {
        if (c == '\n') buffer_.push_back('\r');
        buffer_.push_back(c);
    }
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
}

void DebugLog::Flush() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fflush(file_);
}

}  // namespace zembrix::capture
