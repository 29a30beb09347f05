/*
 * Records which (Group, key) buttons run on a trigger other than a press, plus four trigger times,
 * all under a mutex, and converts them to and from tab-separated text. Only non-press triggers are
 * stored, and an absent pair means press, so setting kPress erases the pair's line. Text writes
 * the header, then the times that differ from their defaults, then one line per trigger, then the
 * lines that parsing kept. Parse reads that text back. A missing file loads as empty. An
 * unreadable file loads as empty and not savable, so SaveEntryTriggers refuses to replace it.
 */
#include "model/entry_triggers.h"

#include <charconv>
#include <optional>

#include "model/atomic_file.h"
#include "model/tab_separated_lines.h"

namespace zembrix::model {
namespace {

// The same header is written by Text and handed to ParseTabSeparatedLines when parsing.
constexpr const char* kHeader =
    "# Zembrix: when an Entry runs, for the Entries that do not run on a press.\r\n"
    "# Group<TAB>Key<TAB>hold, long or double; times: time<TAB>hold-delay, hold-every, long or "
    "double<TAB>milliseconds.\r\n";
constexpr const char* kTimeWord = "time";
constexpr size_t kFieldCount = 3;
constexpr int32_t kLongestTimeMs = 60'000;

constexpr EntryTrigger kTriggers[] = {EntryTrigger::kPress, EntryTrigger::kHold, EntryTrigger::kLong,
                                      EntryTrigger::kDouble};

struct TimeField {
    const char* name;
    // A pointer to member lets this one table drive both parsing and writing of the times.
    int32_t TriggerTimes::*field;
};
constexpr TimeField kTimeFields[] = {
    {"hold-delay", &TriggerTimes::holdDelayMs},
    {"hold-every", &TriggerTimes::holdEveryMs},
    {"long", &TriggerTimes::longMs},
    {"double", &TriggerTimes::doubleMs},
};

// Why a "time<TAB>name<TAB>ms" line is not understood; empty when it set the time.
std::string ParseTime(const std::string& name, const std::string& value, TriggerTimes& times) {
    const TimeField* time = nullptr;
    for (const TimeField& candidate : kTimeFields)
        if (name == candidate.name) time = &candidate;
    if (time == nullptr) return "no time called " + name;
    int32_t ms = -1;
    // The whole value must be digits within range: "250" sets 250, "12ms" fails the rest check,
    // and "0" and "60001" fail the range check.
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (error != std::errc() || rest != value.data() + value.size() || ms <= 0 || ms > kLongestTimeMs)
        return "a time that is not 1 to 60000 milliseconds";
    times.*time->field = ms;
    return {};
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
    // This is reached only for a value outside the enumerators, which falls back to press.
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

// The copy constructor goes through assignment, which locks both mutexes; the new mutex is
// default-constructed.
EntryTriggers::EntryTriggers(const EntryTriggers& other) { *this = other; }

EntryTriggers& EntryTriggers::operator=(const EntryTriggers& other) {
    // The self-check is needed because scoped_lock would otherwise lock the same mutex twice.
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
    // Press is the default, so it is recorded by removing the line; the result is true only when
    // something changed, which tells callers whether the file needs writing.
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
    // A default-constructed TriggerTimes supplies the defaults, and only times that differ from
    // them are written.
    const TriggerTimes defaults;
    for (const TimeField& time : kTimeFields) {
        if (times_.*time.field != defaults.*time.field)
            text += std::string(kTimeWord) + '\t' + time.name + '\t' + std::to_string(times_.*time.field) +
                    "\r\n";
    }
    for (const auto& [place, trigger] : triggers_)
        text += EscapeField(place.first) + '\t' + EscapeField(place.second) + '\t' +
                EntryTriggerName(trigger) + "\r\n";
    // Lines kept by ParseTabSeparatedLines are written back unchanged after the triggers.
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

EntryTriggers EntryTriggers::Parse(const std::string& text, std::vector<std::string>& problems) {
    EntryTriggers parsed;
    const auto parseLine = [&parsed](const std::string& line) {
        std::string reason;
        const std::optional<std::vector<std::string>> fields = SplitFields(line, kFieldCount, reason);
        if (!fields) return reason;
        const std::string& group = (*fields)[0];
        const std::string& key = (*fields)[1];
        const std::optional<EntryTrigger> trigger = EntryTriggerNamed((*fields)[2]);
        // A "time" line is read as a time only when its third field is not a trigger name, so a
        // Group named "time" can still have a trigger.
        if (!trigger && group == kTimeWord) return ParseTime(key, (*fields)[2], parsed.times_);
        if (!trigger) return "no trigger called " + (*fields)[2];
        if (group.empty() || key.empty()) return std::string("no Group or key name");
        // Press lines are not stored, so this catches only a second line after a non-press one.
        if (parsed.triggers_.count({group, key}) != 0) return std::string("a second trigger for one Entry");
        // Press lines are accepted but not stored, matching Set.
        if (*trigger != EntryTrigger::kPress) parsed.triggers_[{group, key}] = *trigger;
        return std::string();
    };
    ParseTabSeparatedLines(text, kHeader, parseLine, parsed.keptLines_, problems);
    return parsed;
}

bool LoadEntryTriggers(const std::string& path, EntryTriggers& triggers, MessageSink& sink) {
    std::string text;
    const ReadResult read = ReadFile(path, text);
    // A missing file is an ordinary state: every Entry runs on a press and loading succeeds.
    if (read.status == ReadStatus::kMissing) {
        triggers = EntryTriggers();
        return true;
    }
    if (!read.read()) {
        triggers = EntryTriggers();
        // Marking the triggers not savable makes SaveEntryTriggers refuse to overwrite a file it
        // could not read.
        triggers.SetSavable(false);
        sink.Notify(UnableToReadMessage(path, read.reason) + "; every Entry runs on a press");
        return false;
    }
    std::vector<std::string> problems;
    triggers = EntryTriggers::Parse(text, problems);
    // Lines that were not understood are reported, but the rest still apply and loading counts as
    // a success.
    if (problems.empty()) return true;
    sink.Notify(NotUnderstoodMessage(path, problems, "applied"));
    return true;
}

bool SaveEntryTriggers(const std::string& path, const EntryTriggers& triggers, MessageSink& sink) {
    if (!triggers.savable()) {
        sink.Notify("Not saved: " + path + " could not be read, and saving would replace what it holds");
        return false;
    }
    // The whole text is produced by Text and written through WriteFileAtomically.
    if (!WriteFileAtomically(path, triggers.Text())) {
        sink.Notify("Unable to write " + path);
        return false;
    }
    return true;
}

}  // namespace zembrix::model
