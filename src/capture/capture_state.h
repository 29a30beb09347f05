#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "capture/duration_list.h"
#include "capture/signal_blink.h"
#include "capture/signal_history.h"
#include "model/settings.h"

namespace zembrix::capture {

// Modem-status lines the receiver can be wired to, as event masks; the settings define them.
using model::kSignalMaskCts;
using model::kSignalMaskDcd;
using model::kSignalMaskDsr;

// An auto-reset event: Set() wakes one waiter (or the next one to wait) and resets on wake-up.
class AutoResetEvent {
  public:
    void Set();
    void Wait();
    // False when the timeout passed without the event being set.
    bool WaitFor(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// The process-wide capture state shared by the capture thread (or the replay input), the
// recognition thread and key learning on the window thread. Each list has its own lock and no
// lock is ever held while another is taken.
class CaptureState {
  public:
    struct LearningCopy {
        std::vector<Duration> durations;
        int32_t edgeCount = 0;
    };

    CaptureState() = default;
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    // Set by the settings reader before capture starts ("COM1".."COM4").
    std::string activePortName = "COM1";
    // The receiver path that replaces the port for this run ("" when the port is used).
    std::string activeReceiverDevice;
    std::atomic<uint32_t> activeSignalMask{kSignalMaskDcd};
    // Cleared once, by StopCapture; both worker threads end when they see 0.
    std::atomic<int32_t> captureRunning{1};
    std::atomic<int32_t> learningActive{0};
    // Set while the Learn Key page listens to presses (learning or trying keys): recognised keys are
    // then not dispatched (see DispatchGate).
    std::atomic<int32_t> dispatchHeld{0};
    // Edges since start or since the last ClearLearningList(); the first one is never handed over.
    std::atomic<int32_t> edgeCount{0};
    // The indicator blink that the capture thread starts on every edge while none runs.
    SignalBlink blink;
    // Every edge's duration, the first included, for the signal view.
    SignalHistory history;

    // The hand-over list is a ring of this many durations, allocated once: about four minutes of a
    // remote held down. Recognition that falls this far behind (a message box left open while the
    // remote is used) is not waited for.
    static constexpr size_t kHandOverCapacity = 65536;

    // One edge's duration, as the capture thread delivers it: to the learning list while learning,
    // to the hand-over list (and the event) unless it is the first edge, then edgeCount + 1.
    // A full hand-over list is lost data, as a receiver's overflow is: it is emptied (the durations
    // count as discarded), recognition empties its window before the duration that follows, and
    // false tells the caller so it can log it.
    bool AppendEdge(Duration duration);

    // The receiver lost edges (an overflow, transitions the serial driver missed, an unplug):
    // the learning list starts again (so the Keys page shows it), the next duration is dropped as
    // after opening, and the recognition thread empties its window before it takes the first
    // duration handed over after this (those handed over before are still recognised).
    void ReportLostEdges();

    // --- Key learning (window thread). ---
    void ClearHandOverList();
    // Empties the learning list and resets edgeCount together, under the learning lock, so the
    // two always agree.
    void ClearLearningList();
    // The learning list and edgeCount, taken together under the learning lock.
    LearningCopy CopyLearningList() const;

    // --- Recognition side. ---
    // Moves the oldest handed-over duration to `duration`; false when the list is empty.
    bool TakeHandedOver(Duration& duration);
    // The same, telling whether edges were lost between the previous duration and this one.
    bool TakeHandedOver(Duration& duration, bool& lossBefore);
    // Hand-over list state without taking its lock (a hint, as the recognition loop needs it).
    size_t handOverCount() const { return handOverCount_.load(std::memory_order_acquire); }
    AutoResetEvent& handOverEvent() { return handOverEvent_; }
    // Durations ever appended to the hand-over list, and those removed by ClearHandOverList():
    // with the recognizer's count of processed durations they tell when a replay is drained.
    uint64_t handedOverTotal() const { return handedOverTotal_.load(std::memory_order_acquire); }
    uint64_t handOverDiscarded() const { return handOverDiscarded_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex learningMutex_;
    DurationList learningList_;
    std::mutex handOverMutex_;
    DurationList handOverList_{kHandOverCapacity};
    std::atomic<size_t> handOverCount_{0};
    std::atomic<uint64_t> handedOverTotal_{0};
    std::atomic<uint64_t> handOverDiscarded_{0};
    // Under handOverMutex_: for each loss, the hand-over number of the first duration after it.
    std::deque<uint64_t> lossPositions_;
    AutoResetEvent handOverEvent_;
};

}  // namespace zembrix::capture
