#include "capture/capture_engine.h"

#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture/duration_stream_reader.h"
#include "capture/lirc_sample_decoder.h"
#include "platform/realtime_priority.h"
#include "platform/serial_port.h"
#include "platform/thread_wake.h"

namespace zembrix::capture {
namespace {

constexpr const char* kNoModemLinesReason =
    "the device has no modem-status lines to watch (is it a serial port?)";

// The replay reads ahead of recognition by at most this many durations.
constexpr size_t kReplayBacklog = 4096;

// |now - previous| as a signed 32-bit difference, so the wrap of the 32-bit clock is harmless.
Duration EdgeDuration(uint32_t now, uint32_t previous) {
    const uint32_t difference = now - previous;
    return static_cast<int32_t>(difference) < 0 ? 0u - difference : difference;
}

}  // namespace

CaptureEngine::CaptureEngine(CaptureState& state, const model::KeyDatabase& db,
                             const model::ActiveValues& active, DebugLog& debugLog, model::MessageSink& sink,
                             WindowTimers& timers, KeyDispatcher& dispatcher, platform::Clock* clock)
    : state_(state),
      debugLog_(debugLog),
      sink_(sink),
      timers_(timers),
      clock_(clock != nullptr ? *clock : monotonicClock_),
      recognizer_(db, active, debugLog, ignoreKeys_, nullptr),
      pressFeed_(db, recognizer_, presses_),
      pressDispatch_(dispatcher, db, active, &timers) {
    recognizer_.AddPressObserver(pressFeed_);
    presses_.AddObserver(pressDispatch_);
    platform::InstallWakeSignal();
}

void CaptureEngine::SetEntryTriggers(const model::EntryTriggers* triggers) {
    pressDispatch_.SetTriggers(triggers);
    pressFeed_.SetTimes(triggers);
}

CaptureEngine::~CaptureEngine() {
    StopCapture();
    Join();
}

bool CaptureEngine::OpenPort(const std::string& portName, std::string* failure) {
    const std::string device =
        devicePath_.empty() ? platform::SerialPort::DevicePathForPort(portName) : devicePath_;
    platform::OpenedReceiver receiver = opener_(device);
    if (!receiver.opened()) {
        const std::string name =
            devicePath_.empty() && device != portName ? portName + " (" + device + ")" : device;
        openFailure_ = kUnableToOpenPortMessage + name + ": " + receiver.error;
        if (failure != nullptr)
            *failure = openFailure_;
        else
            sink_.Notify(openFailure_);
        return false;
    }
    StartReceiver(device, std::move(receiver));
    return true;
}

void CaptureEngine::StartCapture(std::unique_ptr<platform::ModemLine> line) {
    if (captureThread_.joinable()) return;
    line_ = std::move(line);
    captureThread_ = std::thread([this] { RunCaptureThread(); });
    StartRecognition();
}

void CaptureEngine::StartReceiver(const std::string& devicePath, platform::OpenedReceiver receiver) {
    if (captureThread_.joinable() || !receiver.opened()) return;
    receiverPath_ = devicePath;
    line_ = std::move(receiver.serial);
    samples_ = std::move(receiver.lirc);
    captureThread_ = std::thread([this] { RunCaptureThread(); });
    StartRecognition();
}

bool CaptureEngine::StartReplay(const std::string& path, bool realtime, bool reopenPipe) {
    if (captureThread_.joinable()) return false;
    if (::access(path.c_str(), R_OK) != 0) {
        sink_.Notify(kUnableToOpenReplayMessage + path);
        return false;
    }
    fastReplay_ = !realtime;
    // Opened on the replay thread: opening a named pipe waits for its writer, and only that
    // thread can be woken out of the wait.
    captureThread_ = std::thread([this, path, realtime, reopenPipe] {
        for (;;) {
            int fd = -1;
            do {
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            } while (fd < 0 && errno == EINTR && running());
            if (fd < 0) {
                if (running()) {
                    sink_.Notify(kUnableToOpenReplayMessage + path);
                    replayFailed_.store(true, std::memory_order_release);
                }
                break;
            }
            struct stat info {};
            const bool pipe = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
            int readError = 0;
            const bool drained = RunReplayThread(fd, realtime, readError);
            ::close(fd);
            if (readError != 0 && running()) {
                sink_.Notify(kUnableToReadReplayMessage + path + ": " + std::strerror(readError));
                replayFailed_.store(true, std::memory_order_release);
                break;
            }
            // The pipe's writer closed it: wait for the next one, as a receiver waits for a press.
            if (!(reopenPipe && pipe && drained && running())) break;
        }
        replayFinished_.store(true, std::memory_order_release);
        captureThreadDone_.store(true, std::memory_order_release);
        state_.handOverEvent().Set();
        if (listeners_.ended) listeners_.ended();
    });
    StartRecognition();
    return true;
}

void CaptureEngine::StartRecognition() {
    recognitionThread_ = std::thread([this] { RunRecognitionThread(); });
}

void CaptureEngine::StopCapture() {
    state_.captureRunning.store(0, std::memory_order_release);
    { std::lock_guard lock(stopMutex_); }
    stopped_.notify_all();
    if (captureThread_.joinable() && !captureThreadDone_.load(std::memory_order_acquire))
        platform::WakeThread(captureThread_.native_handle());
    state_.handOverEvent().Set();
}

void CaptureEngine::Join() {
    if (captureThread_.joinable()) {
        // A wake signal that arrives just before the thread blocks is lost: repeat it until the
        // thread has seen the stop.
        while (!captureThreadDone_.load(std::memory_order_acquire)) {
            platform::WakeThread(captureThread_.native_handle());
            std::unique_lock lock(stopMutex_);
            stopped_.wait_for(lock, std::chrono::milliseconds(5));
        }
        captureThread_.join();
    }
    if (recognitionThread_.joinable()) {
        state_.handOverEvent().Set();
        recognitionThread_.join();
    }
}

bool CaptureEngine::ReplayDrained() const {
    if (!replayFinished()) return false;
    const uint64_t taken = recognizer_.processedCount() + state_.handOverDiscarded();
    return taken >= state_.handedOverTotal() && !recognizer_.framingPending() &&
           pressesSettled_.load(std::memory_order_acquire);
}

bool CaptureEngine::SleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(stopMutex_);
    return !stopped_.wait_until(lock, deadline, [this] { return !running(); });
}

void CaptureEngine::OnEdge(Duration duration) {
    if (listeners_.duration) listeners_.duration(duration);
    if (!state_.blink.running()) {
        state_.blink.Start();
        timers_.StartSignalBlink();
    }
    silence_.MarkEdge();
    if (!state_.AppendEdge(duration)) debugLog_.Write(kHandOverOverflowLine);
}

void CaptureEngine::RunCaptureThread() {
    platform::RequestRealtimePriority();
    for (;;) {
        const bool gone = samples_ ? RunSampleSource(*samples_) : RunModemLine(*line_);
        if (!gone || receiverPath_.empty() || !running()) break;
        line_.reset();
        samples_.reset();
        ReportStatus(kReceiverDisconnectedStatus + receiverPath_);
        if (!Reconnect()) break;
        ReportStatus(kReceiverConnectedStatus + receiverPath_);
    }
    captureThreadDone_.store(true, std::memory_order_release);
}

bool CaptureEngine::RunModemLine(platform::ModemLine& line) {
    using WaitResult = platform::ModemLine::WaitResult;
    if (!line.SetMask(state_.activeSignalMask.load(std::memory_order_acquire))) {
        GiveUp(kUnableToSetMaskMessage, kNoModemLinesReason);
        return false;
    }
    uint32_t previousEdge = 0;
    // An edge between the wait's return and the driver's count also counts as missed, although the
    // duration this wait measured is whole; the next wait then spans that edge: drop it too.
    bool lossBeforeNext = false;
    while (running()) {
        const WaitResult result = line.WaitForChange();
        if (!running()) break;
        if (result == WaitResult::kInterrupted) continue;
        if (result == WaitResult::kGone) return true;
        if (result == WaitResult::kFailed) {
            GiveUp(kUnableToSetMaskMessage, kNoModemLinesReason);
            break;
        }
        const uint32_t now = clock_.NowMicroseconds();
        // After missed edges this duration spans several; the loss makes it the dropped first one.
        if (result == WaitResult::kChangedAfterLoss || lossBeforeNext) OnLostEdges();
        lossBeforeNext = result == WaitResult::kChangedAfterLoss;
        OnEdge(EdgeDuration(now, previousEdge));
        previousEdge = now;
    }
    return false;
}

bool CaptureEngine::RunSampleSource(platform::SampleSource& source) {
    using ReadResult = platform::SampleSource::ReadResult;
    LircSampleDecoder decoder;
    std::vector<uint32_t> samples;
    std::vector<LircSampleDecoder::Event> events;
    while (running()) {
        const ReadResult result = source.Read(samples);
        if (!running()) break;
        if (result == ReadResult::kInterrupted) continue;
        if (result == ReadResult::kGone) return true;
        if (result == ReadResult::kFailed) {
            GiveUp(kUnableToReadReceiverMessage + receiverPath_, "every read fails");
            break;
        }
        events.clear();
        for (const uint32_t sample : samples) decoder.Decode(sample, events);
        for (const LircSampleDecoder::Event& event : events) {
            if (event.kind == LircSampleDecoder::Event::Kind::kLost)
                OnLostEdges();
            else
                OnEdge(event.duration);
        }
        if (!samples.empty() && LIRC_IS_TIMEOUT(samples.back()))
            OnReceiverTimeout(LIRC_VALUE(samples.back()));
    }
    return false;
}

bool CaptureEngine::Reconnect() {
    for (;;) {
        if (!SleepUntil(std::chrono::steady_clock::now() + std::chrono::seconds(kReconnectSeconds)))
            return false;
        platform::OpenedReceiver receiver = opener_(receiverPath_);
        if (!receiver.opened()) continue;
        line_ = std::move(receiver.serial);
        samples_ = std::move(receiver.lirc);
        // Whatever came before the unplug does not continue into what follows.
        OnLostEdges();
        return true;
    }
}

void CaptureEngine::OnLostEdges() {
    state_.ReportLostEdges();
    if (listeners_.loss) listeners_.loss();
}

void CaptureEngine::ReportStatus(const std::string& text) {
    if (listeners_.status) listeners_.status(text);
}

void CaptureEngine::GiveUp(const std::string& message, const std::string& reason) {
    sink_.Notify(message);
    captureFailure_ = message + ": " + reason;
    captureFailed_.store(true, std::memory_order_release);
    if (listeners_.ended) listeners_.ended();
    IdleUntilStopped();
}

void CaptureEngine::IdleUntilStopped() {
    std::unique_lock lock(stopMutex_);
    stopped_.wait(lock, [this] { return !running(); });
}

bool CaptureEngine::RunReplayThread(int fd, bool realtime, int& readError) {
    platform::RequestRealtimePriority();
    DurationStreamReader reader(fd);
    auto due = std::chrono::steady_clock::now();
    Duration duration = 0;
    bool drained = false;
    while (running()) {
        const DurationStreamReader::Status status = reader.Next(duration);
        if (status == DurationStreamReader::Status::kInterrupted) continue;
        if (status != DurationStreamReader::Status::kDuration) {
            drained = status == DurationStreamReader::Status::kEnd;
            if (status == DurationStreamReader::Status::kError) readError = errno;
            break;
        }
        if (realtime) {
            due += std::chrono::microseconds(duration);
            if (!SleepUntil(due)) break;
        } else {
            // Stay only a little ahead of recognition, so a long stream needs no memory.
            while (running() && state_.handOverCount() >= kReplayBacklog)
                SleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(200));
        }
        if (!running()) break;
        OnEdge(duration);
    }
    if (reader.skippedWords() != 0) {
        sink_.Notify("Replay: skipped " + std::to_string(reader.skippedWords()) +
                     " words that are not durations");
    }
    return drained;
}

void CaptureEngine::RunRecognitionThread() {
    platform::RequestRealtimePriority();
    for (;;) {
        if (!running()) break;
        const uint64_t pressSilenceUs = PressSilenceWantedUs();
        if (recognizer_.framingPending() || pressSilenceUs != UINT64_MAX)
            WaitForSilenceOrDuration(pressSilenceUs);
        else
            state_.handOverEvent().Wait();
        if (!running()) break;
        Duration duration = 0;
        bool lossBefore = false;
        // Whoever waits for the replay to drain must not see the presses settled before these
        // durations have made their events.
        if (state_.handOverCount() != 0) pressesSettled_.store(false, std::memory_order_release);
        while (state_.handOverCount() != 0 && state_.TakeHandedOver(duration, lossBefore)) {
            if (lossBefore) recognizer_.DiscardWindow();
            recognizer_.ProcessDuration(duration);
        }
        RelayPostedEvents();
        pressesSettled_.store(presses_.NextDeadlineUs() == UINT64_MAX, std::memory_order_release);
    }
}

void CaptureEngine::PostPressEvent(PressEvent event) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(event));
    }
    state_.handOverEvent().Set();
}

void CaptureEngine::RelayPostedEvents() {
    std::vector<PressEvent> events;
    {
        std::lock_guard lock(postedMutex_);
        events.swap(posted_);
    }
    for (const PressEvent& event : events) presses_.Relay(event);
}

void CaptureEngine::OnReceiverTimeout(uint32_t silenceUs) {
    // The driver has seen no edge for that long already; the last pulse reached us only now, so the
    // silence began that much earlier than the timer was told.
    silence_.MarkEdge(std::chrono::steady_clock::now() - std::chrono::microseconds(silenceUs));
    state_.handOverEvent().Set();
}

uint64_t CaptureEngine::PressSilenceWantedUs() const {
    if (fastReplay_ && !replayFinished()) return UINT64_MAX;
    return pressFeed_.SilenceUntilNextEventUs();
}

void CaptureEngine::WaitForSilenceOrDuration(uint64_t pressSilenceUs) {
    const bool framing = recognizer_.framingPending();
    const uint64_t framingUs = framing ? recognizer_.silenceNeededUs() : UINT64_MAX;
    // A day: no silence the tracker waits for is longer.
    constexpr uint64_t kLongestWaitUs = 86'400'000'000;
    const uint64_t thresholdUs = std::min({framingUs, pressSilenceUs, kLongestWaitUs});
    const std::chrono::microseconds threshold(thresholdUs);
    const auto remaining = silence_.Remaining(threshold);
    if (remaining > remaining.zero() &&
        state_.handOverEvent().WaitFor(std::chrono::ceil<std::chrono::milliseconds>(remaining)))
        return;
    // An edge that came meanwhile decides by its own duration.
    if (!running() || state_.handOverCount() != 0 || silence_.Remaining(threshold) != remaining.zero())
        return;
    if (framing && framingUs <= thresholdUs) recognizer_.OnSilence();
    pressFeed_.OnSilence(thresholdUs);
    pressesSettled_.store(presses_.NextDeadlineUs() == UINT64_MAX, std::memory_order_release);
}

}  // namespace zembrix::capture
