#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/duration_list.h"

namespace zembrix::capture {

// The newest durations the receiver delivered, kept so that the last signal can be shown next to
// a learned key. The capture thread appends (its lock is held only for that); any thread copies.
class SignalHistory {
  public:
    static constexpr size_t kCapacity = 4096;

    void Append(Duration duration);
    std::vector<Duration> Newest() const;
    // Changes with every Append; lets a viewer skip the copy when nothing came.
    uint64_t version() const { return version_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex mutex_;
    DurationList durations_{kCapacity * 2};
    std::atomic<uint64_t> version_{0};
};

// The last press in `durations` (oldest first): the durations after the last silence of at least
// `silenceUs`, leaving out silences at the end. Empty when there is none.
std::vector<Duration> LastSignal(const std::vector<Duration>& durations, uint32_t silenceUs);

}  // namespace zembrix::capture
