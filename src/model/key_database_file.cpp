#include "model/key_database_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "model/atomic_file.h"
#include "model/byte_stream.h"
#include "model/key_carriers.h"
#include "model/more_entries.h"
#include "model/remote_definition_file.h"
#include "model/shown_notices.h"
#include "model/slot_record.h"
#include "model/slot_relinking.h"

namespace zembrix::model {
namespace {

// Groups take the positions in which they appear in the file, so that a Group saved without used
// slots leaves no gap between the positions of the lists and the table indices.
class GroupRenumbering {
  public:
    int Place(int storedIndex, const std::string& name) {
        if (newIndex_[storedIndex] < 0) {
            newIndex_[storedIndex] = static_cast<int>(names_.size());
            names_.push_back(name);
        }
        return newIndex_[storedIndex];
    }

    // The active Group follows its Group. One that was not loaded keeps its index when no Group
    // moved (the file is then written back unchanged), and falls back to the first otherwise, as
    // does an index outside the table.
    int32_t ActiveGroup(int32_t stored) const {
        if (stored < 0 || stored >= kGroupCount) return 0;
        if (newIndex_[stored] >= 0) return newIndex_[stored];
        return AnyMoved() ? 0 : stored;
    }

    const std::vector<std::string>& names() const { return names_; }

  private:
    bool AnyMoved() const {
        for (int g = 0; g < kGroupCount; ++g)
            if (newIndex_[g] >= 0 && newIndex_[g] != g) return true;
        return false;
    }

    std::array<int, kGroupCount> newIndex_ = MakeUnplaced();
    std::vector<std::string> names_;

    static std::array<int, kGroupCount> MakeUnplaced() {
        std::array<int, kGroupCount> unplaced{};
        unplaced.fill(-1);
        return unplaced;
    }
};

enum class ParseStatus { kComplete, kCorrupted, kCountMismatch };

// Only the records present are kept: a file holds a few dozen, the table has room for 3,000.
struct ParsedRecords {
    std::vector<KeyDatabase::PlacedSlot> slots;
    GroupRenumbering groups;
    ParseStatus status = ParseStatus::kComplete;
};

// The writer puts each used slot once, in group, slot order: a record out of that order or a
// repeated one is damage, not a later edit.
bool FollowsInFileOrder(int g, int k, const std::vector<KeyDatabase::PlacedSlot>& before) {
    if (before.empty()) return true;
    const KeyDatabase::PlacedSlot& last = before.back();
    return g > last.storedGroup || (g == last.storedGroup && k > last.slot);
}

ParseStatus ReadRecords(ByteReader& in, ParsedRecords& parsed) {
    int32_t recordCount = 0;
    if (!in.ReadI32(recordCount)) return ParseStatus::kCorrupted;
    if (recordCount < 0) return ParseStatus::kCountMismatch;
    // Room for every record at once (at most one per slot in a sound file): the list is not moved
    // as it grows.
    parsed.slots.reserve(static_cast<size_t>(std::min(recordCount, kGroupCount * kSlotsPerGroup)));
    for (int32_t i = 0; i < recordCount; ++i) {
        int32_t g = 0;
        int32_t k = 0;
        if (!in.ReadI32(g) || !in.ReadI32(k)) return ParseStatus::kCorrupted;
        // An index outside the table would write past it: the file is corrupt.
        if (!KeyDatabase::IsValidSlot(g, k) || !FollowsInFileOrder(g, k, parsed.slots))
            return ParseStatus::kCorrupted;
        EntrySlot slot;
        if (!ReadSlotRecord(in, slot) || !IsSlotAsWritten(slot)) return ParseStatus::kCorrupted;
        parsed.slots.push_back({g, k, std::move(slot)});
    }
    // Bytes after the last counted record: more records than the count, or a damaged tail.
    return in.remaining() == 0 ? ParseStatus::kComplete : ParseStatus::kCorrupted;
}

}  // namespace

std::string DataFilePath(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    if (directory.back() == '/') return directory + fileName;
    return directory + "/" + fileName;
}

std::string FormatKeyDatabase(const KeyDatabase& db) {
    ByteWriter out;
    out.WriteI32(db.activeGroup());
    out.WriteI32(0);  // the count, set once the records are written: one walk over the table
    uint32_t recordCount = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const EntrySlot& slot = db.Slot(g, k);
            if (!slot.IsUsed()) continue;
            out.WriteI32(g);
            out.WriteI32(k);
            WriteSlotRecord(out, slot);
            ++recordCount;
        }
    }
    std::string& bytes = out.bytes();
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(recordCount >> (8 * i));
    return std::move(bytes);
}

bool ParseKeyDatabase(std::string_view bytes, KeyDatabase& db, MessageSink& sink) {
    ByteReader in(bytes);
    ParsedRecords parsed;
    int32_t storedActiveGroup = 0;
    bool activeRead = in.ReadI32(storedActiveGroup);
    parsed.status = activeRead ? ReadRecords(in, parsed) : ParseStatus::kCorrupted;

    // What was read before a fault stays, as it does for a complete file.
    for (KeyDatabase::PlacedSlot& placed : parsed.slots)
        placed.group = parsed.groups.Place(placed.storedGroup, placed.entry.groupName);
    db.ReplaceSlots(std::move(parsed.slots));
    db.SetGroupNames(parsed.groups.names());
    if (activeRead) db.SetActiveGroup(parsed.groups.ActiveGroup(storedActiveGroup));

    if (parsed.status == ParseStatus::kCorrupted) sink.Notify(kCorruptedMessage);
    if (parsed.status == ParseStatus::kCountMismatch) sink.Notify(kCountMismatchMessage);
    return parsed.status == ParseStatus::kComplete;
}

std::string FormatWaitingSlots(const std::vector<EntrySlot>& slots) {
    ByteWriter out;
    out.WriteI32(static_cast<int32_t>(slots.size()));
    for (const EntrySlot& slot : slots) WriteSlotRecord(out, slot);
    return std::move(out.bytes());
}

bool ParseWaitingSlots(std::string_view bytes, std::vector<EntrySlot>& slots) {
    slots.clear();
    ByteReader in(bytes);
    int32_t count = 0;
    if (!in.ReadI32(count) || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        EntrySlot slot;
        if (!ReadSlotRecord(in, slot) || !IsSlotAsWritten(slot)) return false;
        slots.push_back(std::move(slot));
    }
    return in.remaining() == 0;
}

namespace {

// The data files a save writes together, in the folder of Remote.dat.
std::vector<std::string> DataFilesOf(const std::string& directory) {
    return {DataFilePath(directory, kKeyDatabaseFileName), DataFilePath(directory, kRemoteDefinitionFileName),
            DataFilePath(directory, kKeyCarriersFileName), DataFilePath(directory, kWaitingEntriesFileName),
            DataFilePath(directory, kMoreEntriesFileName)};
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads a file beside the data files: false when it is missing (nothing to take), or cannot be read
// (reported, and never saved over).
bool ReadDataFile(const std::string& path, std::string& bytes, KeyDatabase& db, MessageSink& sink) {
    const ReadResult read = ReadFile(path, bytes);
    if (read.status == ReadStatus::kFailed) {
        db.unreadableFiles.Remember(path, read.reason);
        sink.Notify(UnableToReadMessage(path, read.reason));
    }
    if (read.read()) db.unreadableFiles.Forget(path);
    return read.read();
}

void LoadCarriers(const std::string& directory, KeyDatabase& db, MessageSink& sink) {
    const std::string path = DataFilePath(directory, kKeyCarriersFileName);
    std::string text;
    db.carriers.clear();
    if (!ReadDataFile(path, text, db, sink)) return;
    int damagedLine = 0;
    db.carriers = ParseKeyCarriers(text, &damagedLine);
    if (damagedLine == 0) return;
    db.unreadableFiles.Remember(path, kDamagedReason);
    sink.Notify(CarriersDamagedMessage(damagedLine));
}

void LoadWaitingSlots(const std::string& directory, KeyDatabase& db, MessageSink& sink) {
    const std::string path = DataFilePath(directory, kWaitingEntriesFileName);
    std::string bytes;
    db.waitingSlots.clear();
    if (!ReadDataFile(path, bytes, db, sink)) return;
    if (ParseWaitingSlots(bytes, db.waitingSlots)) return;
    db.unreadableFiles.Remember(path, kDamagedReason);
    sink.Notify(kWaitingDamagedMessage);
}

void LoadMoreEntries(const std::string& directory, KeyDatabase& db, MessageSink& sink) {
    const std::string path = DataFilePath(directory, kMoreEntriesFileName);
    std::string bytes;
    db.moreEntries.Replace({});
    if (!ReadDataFile(path, bytes, db, sink)) return;
    std::vector<MoreEntry> entries;
    const bool whole = ParseMoreEntries(bytes, entries);
    db.moreEntries.Replace(entries);
    if (whole) return;
    db.unreadableFiles.Remember(path, kDamagedReason);
    sink.Notify(kMoreEntriesDamagedMessage);
}

void LoadGroupTable(const std::string& path, KeyDatabase& db, MessageSink& sink) {
    std::string bytes;
    if (!ReadDataFile(path, bytes, db, sink)) {
        db.ClearGroupTable();
        db.SetGroupNames({});
        return;
    }
    // Saving what a damaged file let through would replace the rest of it for good.
    if (!ParseKeyDatabase(bytes, db, sink)) db.unreadableFiles.Remember(path, kDamagedReason);
}

}  // namespace

void LoadKeyDatabase(const std::string& directory, KeyDatabase& db, MessageSink& sink) {
    if (std::optional<std::string> finished = FinishInterruptedSave(directory, DataFilesOf(directory)))
        sink.Notify(*finished);
    const ReadStatus remote =
        LoadRemoteDefinitions(DataFilePath(directory, kRemoteDefinitionFileName), db, sink);
    LoadGroupTable(DataFilePath(directory, kKeyDatabaseFileName), db, sink);
    LoadCarriers(directory, db, sink);
    LoadWaitingSlots(directory, db, sink);
    LoadMoreEntries(directory, db, sink);
    if (std::optional<std::string> problem =
            ShownNoticesProblem(DataFilePath(directory, kShownNoticesFileName)))
        sink.Notify(*problem);
    // Only files read whole say which key each slot belongs to (no Remote.dat: no keys yet).
    if (remote == ReadStatus::kFailed || !db.unreadableFiles.empty()) return;
    if (std::optional<std::string> report = RelinkSlotsByKeyName(db)) sink.Notify(*report);
    const std::vector<std::string> attached = db.AttachWaitingSlots();
    if (attached.empty()) return;
    std::string text =
        std::to_string(attached.size()) + " waiting Entries or PortAssignments are on their keys again:";
    for (size_t i = 0; i < attached.size(); ++i) text += (i == 0 ? " " : ", ") + attached[i];
    sink.Notify(text);
}

bool SaveKeyDatabase(const std::string& path, const std::string& remotePath, const KeyDatabase& db,
                     MessageSink& sink, bool sync) {
    const std::string folder = FolderOfPath(remotePath);
    const std::string carriersPath = DataFilePath(folder, kKeyCarriersFileName);
    const std::string waitingPath = DataFilePath(folder, kWaitingEntriesFileName);
    const std::string morePath = DataFilePath(folder, kMoreEntriesFileName);
    const std::string database = FormatKeyDatabase(db);
    const std::string keys = FormatRemoteDefinitions(db);
    const std::string carriers = FormatKeyCarriers(db.carriers);
    const std::string waiting = FormatWaitingSlots(db.waitingSlots);
    const std::string more = FormatMoreEntries(db.moreEntries);
    std::vector<FileContents> files = {{path, database}, {remotePath, keys}};
    // The newer files appear only once there is something to keep in them.
    std::error_code error;
    if (!db.carriers.empty() || std::filesystem::exists(std::filesystem::symlink_status(carriersPath, error)))
        files.push_back({carriersPath, carriers});
    if (!db.waitingSlots.empty() ||
        std::filesystem::exists(std::filesystem::symlink_status(waitingPath, error)))
        files.push_back({waitingPath, waiting});
    if (!db.moreEntries.empty() || std::filesystem::exists(std::filesystem::symlink_status(morePath, error)))
        files.push_back({morePath, more});

    // Entries find their keys by index: no file is written without the others.
    bool refused = false;
    for (const FileContents& file : files) {
        std::optional<std::string> refusal = db.unreadableFiles.RefusalFor(file.path);
        if (!refusal) refusal = WriteProtectionRefusal(file.path);
        if (refusal) {
            sink.Notify(*refusal);
            refused = true;
        }
    }
    if (refused) return false;
    std::vector<std::string> failed;
    if (SaveFilesTogether(folder, files, sync, failed)) return true;
    for (const std::string& file : failed)
        sink.Notify(file == path ? kWriteFailedMessage : "Unable to write " + file);
    return false;
}

}  // namespace zembrix::model
