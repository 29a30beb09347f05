#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zembrix::capture {

// When the line last changed, so that recognition can tell a silence that no edge has ended yet
// (end-of-code framing). The capture thread marks each edge; the recognition thread asks how long
// is left until a given silence is complete.
class SilenceTimer {
  public:
    using Clock = std::chrono::steady_clock;

    void MarkEdge(Clock::time_point now = Clock::now()) {
        lastEdge_.store(now.time_since_epoch().count(), std::memory_order_release);
    }
    // Time left until `threshold` has passed since the last edge; zero when it has (or no edge yet).
    Clock::duration Remaining(std::chrono::microseconds threshold,
                              Clock::time_point now = Clock::now()) const;

  private:
    std::atomic<Clock::rep> lastEdge_{0};
};

}  // namespace zembrix::capture
