#include "capture/capture_state.h"

namespace zembrix::capture {

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

void AutoResetEvent::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

bool CaptureState::AppendEdge(Duration duration) {
    // edgeCount is advanced together with the learning list, under its lock, so that a copy of
    // the two always agrees; the gate looks at the count this edge found.
    int32_t edgesBefore;
    if (learningActive.load(std::memory_order_acquire) != 0) {
        std::lock_guard lock(learningMutex_);
        learningList_.Append(duration);
        edgesBefore = edgeCount.fetch_add(1, std::memory_order_acq_rel);
    } else {
        edgesBefore = edgeCount.fetch_add(1, std::memory_order_acq_rel);
    }
    history.Append(duration);
    if (edgesBefore == 0) return true;
    bool kept = true;
    {
        std::lock_guard lock(handOverMutex_);
        if (handOverList_.Count() >= kHandOverCapacity) {
            kept = false;
            handOverDiscarded_.fetch_add(handOverList_.Count(), std::memory_order_acq_rel);
            handOverList_.RemoveAll();
            // Whatever recognition holds does not continue into this duration.
            const uint64_t next = handedOverTotal_.load(std::memory_order_acquire);
            if (lossPositions_.empty() || lossPositions_.back() != next) lossPositions_.push_back(next);
        }
        handOverList_.Append(duration);
        handOverCount_.store(handOverList_.Count(), std::memory_order_release);
        handedOverTotal_.fetch_add(1, std::memory_order_acq_rel);
    }
    handOverEvent_.Set();
    return kept;
}

void CaptureState::ClearHandOverList() {
    std::lock_guard lock(handOverMutex_);
    handOverDiscarded_.fetch_add(handOverList_.Count(), std::memory_order_acq_rel);
    handOverList_.RemoveAll();
    handOverCount_.store(0, std::memory_order_release);
}

void CaptureState::ClearLearningList() {
    std::lock_guard lock(learningMutex_);
    learningList_.RemoveAll();
    edgeCount.store(0, std::memory_order_release);
}

CaptureState::LearningCopy CaptureState::CopyLearningList() const {
    std::lock_guard lock(learningMutex_);
    LearningCopy copy;
    copy.durations = learningList_.ToVector();
    copy.edgeCount = edgeCount.load(std::memory_order_acquire);
    return copy;
}

void CaptureState::ReportLostEdges() {
    {
        std::lock_guard lock(handOverMutex_);
        const uint64_t next = handedOverTotal_.load(std::memory_order_acquire);
        if (lossPositions_.empty() || lossPositions_.back() != next) lossPositions_.push_back(next);
    }
    ClearLearningList();
}

bool CaptureState::TakeHandedOver(Duration& duration, bool& lossBefore) {
    std::lock_guard lock(handOverMutex_);
    lossBefore = false;
    if (handOverList_.Empty()) return false;
    const uint64_t position = handedOverTotal_.load(std::memory_order_acquire) - handOverList_.Count();
    while (!lossPositions_.empty() && lossPositions_.front() <= position) {
        lossPositions_.pop_front();
        lossBefore = true;
    }
    duration = handOverList_.Head();
    handOverList_.RemoveHead();
    handOverCount_.store(handOverList_.Count(), std::memory_order_release);
    return true;
}

bool CaptureState::TakeHandedOver(Duration& duration) {
    std::lock_guard lock(handOverMutex_);
    if (handOverList_.Empty()) return false;
    duration = handOverList_.Head();
    handOverList_.RemoveHead();
    handOverCount_.store(handOverList_.Count(), std::memory_order_release);
    return true;
}

}  // namespace zembrix::capture
