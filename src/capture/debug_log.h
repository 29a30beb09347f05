#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace zembrix::capture {

// The debug stream of recognition (Zembrix_Debug.txt). Written as a text stream of the old
// format: every "\n" reaches the file as CR LF. Once opened, debug mode stays on for the run;
// after Close() further writes are dropped silently. Thread-safe.
class DebugLog {
  public:
    DebugLog() = default;
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;
    ~DebugLog();

    // Creates or truncates `path` and switches debug mode on. False when the file cannot be
    // created (debug mode is then left as it was).
    bool Open(const std::string& path);
    void Close();
    // Debug mode: whether recognition formats its trace at all.
    bool enabled() const { return debugMode_.load(std::memory_order_acquire); }
    // Appends `text`, "\n" turned into CR LF; lost when no file is open.
    void Write(std::string_view text);
    void Flush();

  private:
    std::atomic<bool> debugMode_{false};
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::string buffer_;  // reused for the CR LF translation
};

}  // namespace zembrix::capture
