#include "cli_recognize.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "capture/debug_log.h"
#include "capture/duration_stream_reader.h"
#include "capture/press_feed.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"
#include "cli_commands.h"
#include "model/active_values.h"
#include "model/atomic_file.h"
#include "model/key_database.h"
#include "model/remote_definition_file.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage =
    "usage: zembrix-cli recognize [--tolerance PCT] [--framing] [--presses | --events] [--debug-log FILE] "
    "REMOTE_FILE DURATIONS_FILE\n";

class RecordingDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int keyIndex) override { last = keyIndex; }
    int last = -1;
};

// The command runs without a repeat delay, so these never fire.
class NoTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

// A whole number of percent in the range the settings allow.
bool ParseTolerance(const std::string& text, int32_t& tolerance) {
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, tolerance);
    return error == std::errc() && rest == end && tolerance >= 0 && tolerance <= 100;
}

int Fail(std::FILE* err, const std::string& line) {
    std::fprintf(err, "zembrix-cli: %s\n", line.c_str());
    return 2;
}

// Framed or not, the position is that of the code's last duration, so outputs stay comparable.
void PrintRecognition(std::FILE* out, const capture::Recognizer::Outcome& outcome,
                      const model::KeyTemplates& keys) {
    std::fprintf(out, "%llu\t%d\t%s\n", static_cast<unsigned long long>(outcome.codeEnd), outcome.keyIndex,
                 keys.names[outcome.keyIndex].c_str());
}

// Keeps the press events of the whole stream, to be printed at the positions where they became known.
class EventList : public capture::PressEventObserver {
  public:
    void OnPressEvent(const capture::PressEvent& event) override { events.push_back(event); }
    std::vector<capture::PressEvent> events;
};

// Each event at the first duration that ends at or after its time (a press at its code's last
// duration, a release inside the silence that showed it); after the stream's end, at its last.
void PrintEvents(std::FILE* out, const std::vector<capture::PressEvent>& events,
                 const std::vector<uint64_t>& endUs, const model::KeyTemplates& keys, bool every) {
    for (const capture::PressEvent& event : events) {
        if (!every && event.kind != capture::PressEventKind::Press) continue;
        if (event.keyIndex < 0 || event.keyIndex >= keys.keyCount()) continue;
        const auto at = std::lower_bound(endUs.begin(), endUs.end(), event.atUs);
        const auto position =
            static_cast<unsigned long long>(std::min<size_t>(at - endUs.begin() + 1, endUs.size()));
        std::fprintf(out, "%llu\t%d\t%s", position, event.keyIndex, keys.names[event.keyIndex].c_str());
        if (every) std::fprintf(out, "\t%s\t%u", capture::PressEventName(event.kind), event.repeat);
        std::fputc('\n', out);
    }
}

}  // namespace

int RecognizeCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> files = args.Positionals({"--tolerance", "--debug-log"});
    if (files.size() != 2) {
        std::fputs(kUsage, err);
        return 2;
    }
    model::ActiveValues active;
    if (args.Has("--tolerance")) {
        int32_t tolerance = 0;
        if (!args.Value("--tolerance") || !ParseTolerance(*args.Value("--tolerance"), tolerance))
            return Fail(err, "--tolerance needs a whole number of percent from 0 to 100");
        active.activeTolerance.store(tolerance);
    }
    active.activeEndOfCodeFraming.store(args.Has("--framing"));
    const bool events = args.Has("--events");
    const bool presses = events || args.Has("--presses");
    capture::DebugLog debugLog;
    if (args.Has("--debug-log")) {
        if (!args.Value("--debug-log")) return Fail(err, "--debug-log needs a file name");
        if (!debugLog.Open(*args.Value("--debug-log")))
            return Fail(err, "cannot write " + *args.Value("--debug-log") + ": " + std::strerror(errno));
    }

    std::string remoteBytes;
    const model::ReadResult remoteRead = model::ReadFile(files[0], remoteBytes);
    if (!remoteRead.read())
        return Fail(err, "cannot read " + files[0] + ": " +
                             (remoteRead.reason.empty() ? std::strerror(ENOENT) : remoteRead.reason));
    model::KeyDatabase db;
    db.ReplaceKeys(model::ParseRemoteDefinitions(remoteBytes));
    const std::shared_ptr<const model::KeyTemplates> keys = db.Templates();

    const int fd = ::open(files[1].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(err, "cannot read " + files[1] + ": " + std::strerror(errno));

    RecordingDispatcher dispatcher;
    capture::Recognizer recognizer(db, active, debugLog, dispatcher, nullptr);
    capture::PressTracker tracker;
    capture::PressFeed feed(db, recognizer, tracker);
    EventList eventList;
    std::vector<uint64_t> endUs;  // the signal time at the end of each duration, with --presses
    if (presses) {
        recognizer.AddPressObserver(feed);
        tracker.AddObserver(eventList);
    }
    capture::DurationStreamReader reader(fd);
    capture::Duration duration = 0;
    capture::DurationStreamReader::Status status;
    while ((status = reader.Next(duration)) != capture::DurationStreamReader::Status::kEnd) {
        if (status == capture::DurationStreamReader::Status::kInterrupted) continue;
        if (status == capture::DurationStreamReader::Status::kError) {
            const int error = errno;
            ::close(fd);
            return Fail(err, "cannot read " + files[1] + ": " + std::strerror(error));
        }
        const capture::Recognizer::Outcome outcome = recognizer.ProcessDuration(duration);
        if (presses)
            endUs.push_back(feed.signalTimeUs());
        else if (outcome.dispatched)
            PrintRecognition(out, outcome, *keys);
    }
    ::close(fd);
    // The stream's end is a silence: a framed candidate still waiting is complete, and so is the
    // last press.
    const capture::Recognizer::Outcome last = recognizer.OnSilence();
    if (presses) {
        feed.OnSilence(UINT64_MAX / 2);
        PrintEvents(out, eventList.events, endUs, *keys, events);
    } else if (last.dispatched) {
        PrintRecognition(out, last, *keys);
    }
    if (reader.skippedWords() != 0) {
        std::fprintf(err, "zembrix-cli: skipped %llu words that are not durations in %s\n",
                     static_cast<unsigned long long>(reader.skippedWords()), files[1].c_str());
    }
    debugLog.Close();
    std::fflush(out);
    return 0;
}

int RunRecognize(const runtime::CommandLine& args) {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return RecognizeCommand(args, stdout, stderr);
}

}  // namespace zembrix::app
