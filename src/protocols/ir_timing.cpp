#include "protocols/ir_timing.h"

namespace zembrix::protocols {

void SignalWriter::Add(uint32_t us, bool mark) {
    if (us == 0) return;
    // Even indices are marks; a space first is the idle line and not written.
    const bool lastIsMark = !durations_.empty() && durations_.size() % 2 == 1;
    if (durations_.empty()) {
        if (mark) durations_.push_back(us);
        return;
    }
    if (lastIsMark == mark)
        durations_.back() += us;
    else
        durations_.push_back(us);
}

Durations SignalWriter::Finish() {
    Durations result = durations_;
    if (!result.empty() && result.size() % 2 == 0) result.pop_back();
    return result;
}

std::vector<DurationSpan> SplitFrames(DurationSpan signal) {
    std::vector<DurationSpan> frames;
    size_t start = 0;
    for (size_t i = 1; i < signal.size(); i += 2) {
        if (signal[i] < kFramePauseUs) continue;
        if (i > start) frames.push_back(signal.subspan(start, i - start));
        start = i + 1;
    }
    if (start < signal.size()) {
        // A signal that ends in a space ends its last frame before it.
        size_t end = signal.size();
        if ((end - start) % 2 == 0) --end;
        if (end > start) frames.push_back(signal.subspan(start, end - start));
    }
    return frames;
}

}  // namespace zembrix::protocols
