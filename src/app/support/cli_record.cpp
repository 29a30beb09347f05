#include "cli_record.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <deque>
#include <mutex>
#include <string>

#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "cli_commands.h"
#include "model/active_values.h"
#include "model/atomic_file.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "model/settings.h"
#include "platform/serial_port.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage = "usage: zembrix-cli record [--device PATH] [--count N] [--timeout S]\n";
// A silence at least this long starts a new line: one press per line.
constexpr capture::Duration kPressGap = 20000;

class NoDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

class NoTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

// What the capture thread reports, taken over by the printing thread.
class RecordQueue {
  public:
    struct Item {
        bool isText = false;
        capture::Duration duration = 0;
        std::string text;
    };
    void Push(Item item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    std::deque<Item> TakeAll() {
        std::lock_guard lock(mutex_);
        std::deque<Item> taken;
        taken.swap(items_);
        return taken;
    }

  private:
    std::mutex mutex_;
    std::deque<Item> items_;
};

bool ParsePositive(const std::optional<std::string>& text, long& value) {
    if (!text) return false;
    const char* end = text->data() + text->size();
    auto [rest, error] = std::from_chars(text->data(), end, value);
    return error == std::errc() && rest == end && value > 0;
}

struct ReceiverChoice {
    std::string device;
    uint32_t signalMask = model::kSignalMaskDcd;
};

// The receiver and line of the settings in the current folder, as the program would open them.
ReceiverChoice ChooseReceiver(const runtime::CommandLine& args) {
    model::Settings settings;
    model::ActiveValues active;
    std::string text;
    model::CapturePort port;
    if (model::ReadWholeFile(model::kSettingsFileName, text))
        port = model::ParseSettings(text, settings, active).capture;
    ReceiverChoice choice;
    choice.signalMask = port.activeSignalMask;
    if (const std::optional<std::string> device = args.Value("--device"))
        choice.device = *device;
    else if (!port.receiverDevice.empty())
        choice.device = port.receiverDevice;
    else
        choice.device = platform::SerialPort::DevicePathForPort(port.activePortName);
    return choice;
}

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

int RecordCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err,
                  const capture::CaptureEngine::ReceiverOpener& opener) {
    long count = 0;
    long timeoutSeconds = 0;
    if ((args.Has("--count") && !ParsePositive(args.Value("--count"), count)) ||
        (args.Has("--timeout") && !ParsePositive(args.Value("--timeout"), timeoutSeconds)) ||
        (args.Has("--device") && !args.Value("--device")) ||
        !args.Positionals({"--device", "--count", "--timeout"}).empty()) {
        std::fputs(kUsage, err);
        return 2;
    }
    const ReceiverChoice choice = ChooseReceiver(args);
    platform::OpenedReceiver receiver = opener(choice.device);
    if (!receiver.opened()) {
        std::fprintf(err, "zembrix-cli: cannot open receiver %s: %s\n", choice.device.c_str(),
                     receiver.error.c_str());
        return 1;
    }
    std::fprintf(err, "zembrix-cli: recording from %s, a %s; press buttons, Ctrl+C ends\n",
                 choice.device.c_str(), receiver.kind());
    std::fprintf(out, "# receiver: %s (%s)\n", choice.device.c_str(), receiver.kind());
    std::fflush(out);

    // Blocked before the capture threads start, so they inherit it and only sigtimedwait takes them.
    const sigset_t stopSignals = StopSignals();
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

    capture::CaptureState state;
    model::KeyDatabase db;
    model::ActiveValues active;
    capture::DebugLog debugLog;
    model::RecordingMessageSink messages{model::MessageAnswer::kOk};
    NoTimers timers;
    NoDispatcher dispatcher;
    RecordQueue queue;
    state.activeSignalMask.store(choice.signalMask);
    {
        capture::CaptureEngine engine(state, db, active, debugLog, messages, timers, dispatcher);
        engine.SetReceiverOpener(opener);
        engine.SetListeners(
            {[&queue](capture::Duration d) {
                 queue.Push({false, d, {}});
             },
             [&queue] {
                 queue.Push({true, 0, "receiver lost data here"});
             },
             [&queue](const std::string& text) {
                 queue.Push({true, 0, text});
             },
             // Recording ends on its own timeout or a signal; a lost receiver is told as a status.
             {}});
        engine.StartReceiver(choice.device, std::move(receiver));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        long printed = 0;
        bool lineOpen = false;
        size_t messagesShown = 0;
        for (;;) {
            timespec wait{0, 50'000'000L};
            const bool stopped = sigtimedwait(&stopSignals, nullptr, &wait) > 0;
            for (const RecordQueue::Item& item : queue.TakeAll()) {
                if (count != 0 && printed >= count) break;
                if (item.isText) {
                    std::fprintf(out, "%s# %s\n", lineOpen ? "\n" : "", item.text.c_str());
                    std::fprintf(err, "zembrix-cli: %s\n", item.text.c_str());
                    lineOpen = false;
                    continue;
                }
                const bool newLine = lineOpen && item.duration >= kPressGap;
                std::fprintf(out, "%s%u", newLine ? "\n" : (lineOpen ? " " : ""), item.duration);
                lineOpen = true;
                ++printed;
            }
            std::fflush(out);
            const std::vector<std::string> texts = messages.texts();
            for (; messagesShown < texts.size(); ++messagesShown)
                std::fprintf(err, "zembrix-cli: %s\n", texts[messagesShown].c_str());
            if (stopped || (count != 0 && printed >= count) ||
                (timeoutSeconds != 0 && std::chrono::steady_clock::now() >= deadline))
                break;
        }
        if (lineOpen) std::fputc('\n', out);
        engine.StopCapture();
        engine.Join();
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    std::fflush(out);
    return 0;
}

int RunRecord(const runtime::CommandLine& args) {
    return RecordCommand(args, stdout, stderr, platform::OpenReceiver);
}

}  // namespace zembrix::app
