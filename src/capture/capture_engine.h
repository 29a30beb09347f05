#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "capture/key_dispatcher.h"
#include "capture/press_dispatch.h"
#include "capture/press_feed.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"
#include "capture/silence_timer.h"
#include "capture/window_timers.h"
#include "model/active_values.h"
#include "model/entry_triggers.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "platform/modem_line.h"
#include "platform/monotonic_clock.h"
#include "platform/receiver_device.h"
#include "platform/sample_source.h"

namespace zembrix::capture {

constexpr const char* kUnableToOpenPortMessage = "Unable to open port ";
constexpr const char* kUnableToSetMaskMessage = "Unable to set mask";
constexpr const char* kUnableToOpenReplayMessage = "Unable to open replay file ";
constexpr const char* kUnableToReadReplayMessage = "Unable to read replay file ";
constexpr const char* kUnableToReadReceiverMessage = "Unable to read from the receiver ";
constexpr const char* kReceiverDisconnectedStatus = "Receiver disconnected: ";
constexpr const char* kReceiverConnectedStatus = "Receiver connected: ";
// The debug log's line when recognition fell so far behind that the hand-over list was full.
constexpr const char* kHandOverOverflowLine =
    "Hand-over list full: recognition fell behind, durations lost\n";

// What capture reports besides the hand-over, all on the capture thread.
struct CaptureListeners {
    std::function<void(Duration)> duration;  // every duration, before the hand-over's first-edge gate
    std::function<void()> loss;              // the receiver lost edges (see CaptureState::ReportLostEdges)
    // A plain status line ("Receiver disconnected: /dev/ttyUSB0"); no answer is awaited.
    std::function<void(const std::string&)> status;
    // The input ended: a replay was read whole or failed, or capture gave up on its device.
    std::function<void()> ended;
};

// Owns the two worker threads: the capture thread (edges of a modem line, or a replayed duration
// stream, into the capture state) and the recognition thread (the hand-over list into the
// Recognizer, which dispatches). The window, the headless runner and the tests all drive capture
// through it.
//
// Start with exactly one of OpenPort, StartCapture or StartReplay. StopCapture only asks the
// threads to end and returns at once; Join (or the destructor) waits for them. Join must not run
// while a worker thread waits for an answer that only the joining thread can give (a message box
// served by the window thread): close such boxes first.
class CaptureEngine {
  public:
    CaptureEngine(CaptureState& state, const model::KeyDatabase& db, const model::ActiveValues& active,
                  DebugLog& debugLog, model::MessageSink& sink, WindowTimers& timers,
                  KeyDispatcher& dispatcher, platform::Clock* clock = nullptr);
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // A device path (/dev/ttyUSB0, /dev/lirc0) that replaces the COM1..COM4 mapping for this run.
    void SetDevicePath(std::string devicePath) { devicePath_ = std::move(devicePath); }
    // How a receiver is opened again after it went away (tests put a stand-in here).
    using ReceiverOpener = std::function<platform::OpenedReceiver(const std::string& devicePath)>;
    void SetReceiverOpener(ReceiverOpener opener) { opener_ = std::move(opener); }
    // Set before capture starts.
    void SetListeners(CaptureListeners listeners) { listeners_ = std::move(listeners); }
    // Seconds between attempts to open a receiver that went away.
    static constexpr int kReconnectSeconds = 1;

    // Opens `portName` ("COM1".."COM4" = /dev/ttyS0..3, unless SetDevicePath gave a device) and
    // starts both threads. On failure shows "Unable to open port " + the name (into `failure`
    // instead, when given), starts nothing and returns false; the program goes on without capture.
    bool OpenPort(const std::string& portName, std::string* failure = nullptr);
    // The message of the last failed OpenPort.
    const std::string& openFailure() const { return openFailure_; }
    // Capture from any modem line (tests, other sources).
    void StartCapture(std::unique_ptr<platform::ModemLine> line);
    // Capture from a receiver opened from `devicePath`; when it goes away the status says so and
    // it is opened again (through the opener) once a second until it is back.
    void StartReceiver(const std::string& devicePath, platform::OpenedReceiver receiver);
    // Feeds the recorded durations of `path` (file or named pipe) to the capture state as the
    // capture thread would: as fast as recognition takes them, or paced by their own lengths.
    // False (with a message) when the file cannot be opened. With `reopenPipe` a named pipe is
    // opened again each time its writer closes it, so that one writer after another can feed it
    // (a regular file still ends the replay at its end).
    bool StartReplay(const std::string& path, bool realtime, bool reopenPipe = false);

    void StopCapture();
    void Join();

    // The tick of the repeat-delay timer, on the window thread.
    void OnRepeatDelayElapsed() { pressDispatch_.OnRepeatDelayElapsed(); }

    // Recognised keys become presses (PressTracker) on the recognition thread, and the Entries run
    // from those: once per press, on each Entry's trigger. Consumers of the press events (the lircd
    // socket, a broker, the window) are added before capture starts.
    void AddPressEventObserver(PressEventObserver& observer) { presses_.AddObserver(observer); }
    // A press event of another input (a receiver on the network): the recognition thread tells it
    // to the Entries and every consumer, in order with the local receiver's. Any thread; returns at
    // once.
    void PostPressEvent(PressEvent event);
    // The Entries' triggers and times; without them every Entry runs on a press. Before capture starts.
    void SetEntryTriggers(const model::EntryTriggers* triggers);
    bool repeatLocked() const { return pressDispatch_.repeatLocked(); }

    Recognizer& recognizer() { return recognizer_; }
    // A replay has read its whole stream.
    bool replayFinished() const { return replayFinished_.load(std::memory_order_acquire); }
    // The replay is finished, recognition has taken every duration it handed over, and the last
    // press is over (its release and gesture told).
    bool ReplayDrained() const;
    // The replay ended on a read error (a folder, an I/O error), already reported.
    bool replayFailed() const { return replayFailed_.load(std::memory_order_acquire); }
    // Capture gave up on its device (one without modem lines to watch, or that fails every read);
    // the message is already shown. The window stays up without capture; a runner has nothing to do.
    bool captureFailed() const { return captureFailed_.load(std::memory_order_acquire); }
    // Why, once captureFailed() is true.
    const std::string& captureFailure() const { return captureFailure_; }

  private:
    void StartRecognition();
    void RunCaptureThread();
    // Each returns true when the device went away, false when stopped or unusable.
    bool RunModemLine(platform::ModemLine& line);
    bool RunSampleSource(platform::SampleSource& source);
    // Opens the receiver again once a second until it is back (true) or capture stops (false).
    bool Reconnect();
    void OnLostEdges();
    void ReportStatus(const std::string& text);
    // Stays idle until stopped: a device that fails every call must not be spun on.
    void IdleUntilStopped();
    // Reports `message`, marks capture failed for `reason` and idles until stopped.
    void GiveUp(const std::string& message, const std::string& reason);
    // True when the stream was read to its end (not stopped, no read error); `readError` is the
    // errno of a failed read, 0 otherwise.
    bool RunReplayThread(int fd, bool realtime, int& readError);
    void RunRecognitionThread();
    // The events PostPressEvent queued, to the press observers; on the recognition thread.
    void RelayPostedEvents();
    // With a framed candidate waiting, or a press whose release or gesture a silence decides: wait
    // for the next duration at most until that silence is complete, and tell it if none came.
    void WaitForSilenceOrDuration(uint64_t pressSilenceUs);
    // The silence after which the press tracker has an event due; UINT64_MAX when none, or while a
    // replay faster than real time runs (its pauses are in the durations, not in the wall clock).
    uint64_t PressSilenceWantedUs() const;
    // A kernel receiver's timeout sample: no edge for `silenceUs` since the last one.
    void OnReceiverTimeout(uint32_t silenceUs);
    void OnEdge(Duration duration);
    bool running() const { return state_.captureRunning.load(std::memory_order_acquire) != 0; }
    // Sleeps until `deadline` or StopCapture; false when stopped.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline);

    CaptureState& state_;
    DebugLog& debugLog_;
    model::MessageSink& sink_;
    std::string openFailure_;
    WindowTimers& timers_;
    platform::MonotonicClock monotonicClock_;
    platform::Clock& clock_;
    // Recognition only tells of keys: the press dispatch below runs the Entries.
    struct IgnoreKeys : KeyDispatcher {
        void DispatchKey(int) override {}
    } ignoreKeys_;
    Recognizer recognizer_;
    PressTracker presses_;
    PressFeed pressFeed_;
    PressDispatch pressDispatch_;
    std::atomic<bool> pressesSettled_{true};
    std::mutex postedMutex_;  // guards posted_
    std::vector<PressEvent> posted_;
    bool fastReplay_ = false;
    SilenceTimer silence_;
    std::string devicePath_;

    ReceiverOpener opener_ = platform::OpenReceiver;
    CaptureListeners listeners_;
    std::string receiverPath_;  // the path to open again after an unplug; "" for a given line
    std::unique_ptr<platform::ModemLine> line_;
    std::unique_ptr<platform::SampleSource> samples_;
    std::thread captureThread_;
    std::thread recognitionThread_;
    std::atomic<bool> captureThreadDone_{false};
    std::atomic<bool> replayFinished_{false};
    std::atomic<bool> replayFailed_{false};
    std::atomic<bool> captureFailed_{false};
    std::string captureFailure_;  // written once, before captureFailed_ is set

    std::mutex stopMutex_;
    std::condition_variable stopped_;
};

}  // namespace zembrix::capture
