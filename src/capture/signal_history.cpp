#include "capture/signal_history.h"

namespace zembrix::capture {

void SignalHistory::Append(Duration duration) {
    {
        std::lock_guard lock(mutex_);
        durations_.Append(duration);
        if (durations_.Count() > kCapacity) durations_.RemoveHead();
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<Duration> SignalHistory::Newest() const {
    std::lock_guard lock(mutex_);
    return durations_.ToVector();
}

std::vector<Duration> LastSignal(const std::vector<Duration>& durations, uint32_t silenceUs) {
    size_t end = durations.size();
    while (end > 0 && durations[end - 1] >= silenceUs) --end;
    size_t begin = end;
    while (begin > 0 && durations[begin - 1] < silenceUs) --begin;
    return {durations.begin() + static_cast<std::ptrdiff_t>(begin),
            durations.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace zembrix::capture
