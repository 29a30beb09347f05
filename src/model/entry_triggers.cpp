#include "model/entry_triggers.h"

#include <charconv>
#include <optional>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

constexpr const char* kHeader =
    "# Zembrix: when an Entry runs, for the Entries that do not run on a press.\r\n"
    "# Group<TAB>Key<TAB>hold, long or double; times: time<TAB>hold-delay, hold-every, long or "
    "double<TAB>milliseconds.\r\n";
constexpr const char* kTimeWord = "time";
constexpr size_t kProblemsShown = 5;
constexpr int32_t kLongestTimeMs = 60'000;

constexpr EntryTrigger kTriggers[] = {EntryTrigger::kPress, EntryTrigger::kHold, EntryTrigger::kLong,
                                      EntryTrigger::kDouble};

struct TimeField {
    const char* name;
    int32_t TriggerTimes::*field;
};
constexpr TimeField kTimeFields[] = {
    {"hold-delay", &TriggerTimes::holdDelayMs},
    {"hold-every", &TriggerTimes::holdEveryMs},
    {"long", &TriggerTimes::longMs},
    {"double", &TriggerTimes::doubleMs},
};

std::string Escape(const std::string& field) {
    std::string out;
    for (char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::vector<std::string>> SplitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            const char meant = next == '\\'  ? '\\'
                               : next == 't' ? '\t'
                               : next == 'n' ? '\n'
                               : next == 'r' ? '\r'
                                             : 0;
            if (meant == 0) return std::nullopt;
            fields.back() += meant;
            ++i;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsOurHeaderLine(const std::string& line) {
    for (const std::string& header : Lines(kHeader))
        if (line == header) return true;
    return false;
}

}  // namespace

const char* EntryTriggerName(EntryTrigger trigger) {
    switch (trigger) {
        case EntryTrigger::kPress:
            return "press";
        case EntryTrigger::kHold:
            return "hold";
        case EntryTrigger::kLong:
            return "long";
        case EntryTrigger::kDouble:
            return "double";
    }
    return "press";
}

std::optional<EntryTrigger> EntryTriggerNamed(const std::string& name) {
    for (EntryTrigger trigger : kTriggers)
        if (name == EntryTriggerName(trigger)) return trigger;
    return std::nullopt;
}

const char* EntryTriggerLabel(EntryTrigger trigger) {
    switch (trigger) {
        case EntryTrigger::kPress:
            return "Pressed";
        case EntryTrigger::kHold:
            return "Held";
        case EntryTrigger::kLong:
            return "Long press";
        case EntryTrigger::kDouble:
            return "Double press";
    }
    return "Pressed";
}

EntryTriggers::EntryTriggers(const EntryTriggers& other) { *this = other; }

EntryTriggers& EntryTriggers::operator=(const EntryTriggers& other) {
    if (this == &other) return *this;
    std::scoped_lock lock(mutex_, other.mutex_);
    triggers_ = other.triggers_;
    times_ = other.times_;
    keptLines_ = other.keptLines_;
    savable_ = other.savable_;
    return *this;
}

EntryTrigger EntryTriggers::Of(const std::string& group, const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (triggers_.empty()) return EntryTrigger::kPress;
    const auto found = triggers_.find({group, key});
    return found == triggers_.end() ? EntryTrigger::kPress : found->second;
}

bool EntryTriggers::Set(const std::string& group, const std::string& key, EntryTrigger trigger) {
    std::lock_guard lock(mutex_);
    const auto found = triggers_.find({group, key});
    if (trigger == EntryTrigger::kPress) {
        if (found == triggers_.end()) return false;
        triggers_.erase(found);
        return true;
    }
    if (found != triggers_.end() && found->second == trigger) return false;
    triggers_[{group, key}] = trigger;
    return true;
}

TriggerTimes EntryTriggers::times() const {
    std::lock_guard lock(mutex_);
    return times_;
}

void EntryTriggers::SetTimes(const TriggerTimes& times) {
    std::lock_guard lock(mutex_);
    times_ = times;
}

size_t EntryTriggers::size() const {
    std::lock_guard lock(mutex_);
    return triggers_.size();
}

std::string EntryTriggers::Text() const {
    std::lock_guard lock(mutex_);
    std::string text = kHeader;
    const TriggerTimes defaults;
    for (const TimeField& time : kTimeFields) {
        if (times_.*time.field != defaults.*time.field)
            text += std::string(kTimeWord) + '\t' + time.name + '\t' + std::to_string(times_.*time.field) +
                    "\r\n";
    }
    for (const auto& [place, trigger] : triggers_)
        text += Escape(place.first) + '\t' + Escape(place.second) + '\t' + EntryTriggerName(trigger) + "\r\n";
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

EntryTriggers EntryTriggers::Parse(const std::string& text, std::vector<std::string>& problems) {
    EntryTriggers parsed;
    const std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || IsOurHeaderLine(line)) continue;
        if (line[0] == '#') {
            parsed.keptLines_.push_back(line);
            continue;
        }
        std::string reason;
        const std::optional<std::vector<std::string>> fields = SplitFields(line);
        if (!fields) {
            reason = "a backslash not followed by \\, t, n or r";
        } else if (fields->size() != 3) {
            reason = std::to_string(fields->size()) + " fields instead of 3";
        } else if (const std::optional<EntryTrigger> trigger = EntryTriggerNamed((*fields)[2])) {
            if ((*fields)[0].empty() || (*fields)[1].empty())
                reason = "no Group or key name";
            else if (parsed.triggers_.count({(*fields)[0], (*fields)[1]}) != 0)
                reason = "a second trigger for one Entry";
            else if (*trigger != EntryTrigger::kPress)
                parsed.triggers_[{(*fields)[0], (*fields)[1]}] = *trigger;
        } else if ((*fields)[0] == kTimeWord) {
            const std::string& value = (*fields)[2];
            int32_t ms = -1;
            const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
            const TimeField* time = nullptr;
            for (const TimeField& candidate : kTimeFields)
                if ((*fields)[1] == candidate.name) time = &candidate;
            if (time == nullptr)
                reason = "no time called " + (*fields)[1];
            else if (error != std::errc() || rest != value.data() + value.size() || ms <= 0 ||
                     ms > kLongestTimeMs)
                reason = "a time that is not 1 to 60000 milliseconds";
            else
                parsed.times_.*time->field = ms;
        } else {
            reason = "no trigger called " + (*fields)[2];
        }
        if (reason.empty()) continue;
        parsed.keptLines_.push_back(line);
        problems.push_back("line " + std::to_string(n + 1) + " (" + reason + ")");
    }
    return parsed;
}

bool LoadEntryTriggers(const std::string& path, EntryTriggers& triggers, MessageSink& sink) {
    std::string text;
    const ReadResult read = ReadFile(path, text);
    if (read.status == ReadStatus::kMissing) {
        triggers = EntryTriggers();
        return true;
    }
    if (!read.read()) {
        triggers = EntryTriggers();
        triggers.SetSavable(false);
        sink.Notify(UnableToReadMessage(path, read.reason) + "; every Entry runs on a press");
        return false;
    }
    std::vector<std::string> problems;
    triggers = EntryTriggers::Parse(text, problems);
    if (problems.empty()) return true;
    std::string message = path + ": ";
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        message += (i ? ", " : "") + problems[i];
    if (problems.size() > kProblemsShown)
        message += " and " + std::to_string(problems.size() - kProblemsShown) + " more";
    message += problems.size() == 1 ? " is not understood; it is kept as it is and not applied"
                                    : " are not understood; they are kept as they are and not applied";
    sink.Notify(message);
    return true;
}

bool SaveEntryTriggers(const std::string& path, const EntryTriggers& triggers, MessageSink& sink) {
    if (!triggers.savable()) {
        sink.Notify("Not saved: " + path + " could not be read, and saving would replace what it holds");
        return false;
    }
    if (!WriteFileAtomically(path, triggers.Text())) {
        sink.Notify("Unable to write " + path);
        return false;
    }
    return true;
}

}  // namespace zembrix::model
