#include "capture/silence_timer.h"

namespace zembrix::capture {

SilenceTimer::Clock::duration SilenceTimer::Remaining(std::chrono::microseconds threshold,
                                                      Clock::time_point now) const {
    const Clock::time_point lastEdge{Clock::duration(lastEdge_.load(std::memory_order_acquire))};
    const Clock::time_point due = lastEdge + threshold;
    return due > now ? due - now : Clock::duration::zero();
}

}  // namespace zembrix::capture
