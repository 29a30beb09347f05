#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/message_sink.h"

namespace zembrix::model {

constexpr const char* kEntryTriggersFileName = "EntryTriggers.txt";

// When an Entry runs during a press of its button.
enum class EntryTrigger {
    kPress,   // once, as the press begins (what every Entry without a line in the file does)
    kHold,    // as the press begins, then again while held: after the hold delay, then at every step
    kLong,    // once, when the button is held past the long-press time
    kDouble,  // once, on the second of two presses within the double-press time
};

// "press", "hold", "long", "double": the file's words.
const char* EntryTriggerName(EntryTrigger trigger);
// The trigger of a file's word; nothing for another word.
std::optional<EntryTrigger> EntryTriggerNamed(const std::string& name);
// "Pressed", "Held", "Long press", "Double press": the page's words.
const char* EntryTriggerLabel(EntryTrigger trigger);

struct TriggerTimes {
    int32_t holdDelayMs = 400;
    int32_t holdEveryMs = 100;
    int32_t longMs = 600;
    int32_t doubleMs = 300;

    bool operator==(const TriggerTimes&) const = default;
};

// The triggers of the Entries that do not run on a plain press, by Group name and key name (an
// Entry's identity: one per key in a Group), and the times they use. Zembrix.bin keeps the Entries
// themselves; an Entry without a trigger here runs on press.
//
// The file, UTF-8 with CR LF line ends: lines starting with '#' are comments; "Group<TAB>Key<TAB>
// hold|long|double" gives an Entry its trigger; "time<TAB>hold-delay|hold-every|long|double<TAB>ms"
// sets a time. A tab, a line break or a backslash inside a name is written \t, \n, \r or \\. Lines
// not understood are kept as they were and written back.
//
// Threads: the window thread changes it, the recognition thread reads it; every call takes the lock.
class EntryTriggers {
  public:
    EntryTriggers() = default;
    EntryTriggers(const EntryTriggers& other);
    EntryTriggers& operator=(const EntryTriggers& other);

    EntryTrigger Of(const std::string& group, const std::string& key) const;
    // kPress removes the line. False when nothing changed.
    bool Set(const std::string& group, const std::string& key, EntryTrigger trigger);
    TriggerTimes times() const;
    void SetTimes(const TriggerTimes& times);
    // How many Entries have a trigger other than press.
    size_t size() const;

    std::string Text() const;
    // False after a load found the file but could not read it: saving would replace what it holds.
    bool savable() const { return savable_; }
    void SetSavable(bool savable) { savable_ = savable; }
    // `problems` gets one text per line not understood.
    static EntryTriggers Parse(const std::string& text, std::vector<std::string>& problems);

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, EntryTrigger> triggers_;
    TriggerTimes times_;
    std::vector<std::string> keptLines_;
    bool savable_ = true;
};

// Reads `path` into `triggers`; a missing file is none. Lines not understood, or a file that cannot
// be read, are told to `sink` in one message. False when the file exists but could not be read: it
// must then not be replaced.
bool LoadEntryTriggers(const std::string& path, EntryTriggers& triggers, MessageSink& sink);
// Replaces `path` (whole or not at all); false, with the reason told to `sink`, when it failed.
bool SaveEntryTriggers(const std::string& path, const EntryTriggers& triggers, MessageSink& sink);

}  // namespace zembrix::model
