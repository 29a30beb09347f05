#pragma once

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "capture/key_dispatcher.h"
#include "capture/window_timers.h"
#include "platform/modem_line.h"
#include "platform/monotonic_clock.h"

namespace zembrix::capture::testing {

class RecordingDispatcher : public KeyDispatcher {
  public:
    void DispatchKey(int keyIndex) override {
        std::lock_guard lock(mutex_);
        keys_.push_back(keyIndex);
    }
    std::vector<int> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> keys_;
};

class RecordingTimers : public WindowTimers {
  public:
    void StartSignalBlink() override { ++blinkStarts; }
    void StartRepeatDelay(int32_t milliseconds) override {
        std::lock_guard lock(mutex_);
        repeatDelays_.push_back(milliseconds);
    }
    std::vector<int32_t> repeatDelays() const {
        std::lock_guard lock(mutex_);
        return repeatDelays_;
    }
    std::atomic<int> blinkStarts{0};

  private:
    mutable std::mutex mutex_;
    std::vector<int32_t> repeatDelays_;
};

// A modem line whose edges are bytes written to a pipe: each byte ends one wait. The wait is a
// real blocking read, so waking the capture thread goes through the same interruption as the
// serial port's wait.
class PipeModemLine : public platform::ModemLine {
  public:
    PipeModemLine() {
        int fds[2];
        if (::pipe(fds) == 0) {
            readFd_ = fds[0];
            writeFd_ = fds[1];
        }
    }
    ~PipeModemLine() override {
        ::close(readFd_);
        ::close(writeFd_);
    }
    bool SetMask(uint32_t mask) override {
        lastMask = mask;
        return true;
    }
    WaitResult WaitForChange() override {
        ++waits;
        char byte;
        ssize_t got = ::read(readFd_, &byte, 1);
        // 'l' stands for a change after which the driver's counters show missed transitions.
        if (got == 1) return byte == 'l' ? WaitResult::kChangedAfterLoss : WaitResult::kChanged;
        return got < 0 && errno == EINTR ? WaitResult::kInterrupted : WaitResult::kFailed;
    }
    // Called from the test thread; the line object itself lives in the engine.
    static void Edges(int writeFd, size_t count) {
        std::string bytes(count, 'e');
        ::write(writeFd, bytes.data(), bytes.size());
    }
    int writeFd() const { return writeFd_; }

    std::atomic<uint32_t> lastMask{0};
    std::atomic<int> waits{0};

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// Hands out scripted times, one per call; repeats the last one when the script is used up.
class ScriptedClock : public platform::Clock {
  public:
    explicit ScriptedClock(std::vector<uint32_t> times) : times_(std::move(times)) {}
    uint32_t NowMicroseconds() override {
        size_t i = next_.fetch_add(1);
        return times_.empty() ? 0 : times_[std::min(i, times_.size() - 1)];
    }

  private:
    std::vector<uint32_t> times_;
    std::atomic<size_t> next_{0};
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zembrix::capture::testing
