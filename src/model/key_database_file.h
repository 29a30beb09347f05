#pragma once

#include <string>
#include <string_view>

#include "model/key_database.h"
#include "model/message_sink.h"

namespace zembrix::model {

// Zembrix.bin: the Groups, Entries, PortAssignments and the active Group (the learned keys live in
// Remote.dat, loaded and saved together with it).
//
// Layout, all values little-endian:
//   int32 activeGroup, int32 recordCount, then recordCount slot records in group, slot order:
//   int32 group (0..29), int32 slot (0..99), then the fifteen EntrySlot fields in their order:
//   String groupName, String entryName, String keyName, int32 keyCodes[5], String commandText,
//   int32 actionKind, String windowClass, String windowTitle, int32 matchByClass,
//   int32 matchByTitle, uint8 portData, int32 portAssigned, int32 entryInUse,
//   String applicationPath, int32 repeatDelayEnabled.
//   String: length < 255: one length byte; < 0xFFFE: 0xFF + uint16; else 0xFF, 0xFFFF, uint32;
//   then the bytes, no terminator.
constexpr const char* kKeyDatabaseFileName = "Zembrix.bin";
constexpr const char* kRemoteDefinitionFileName = "Remote.dat";

// The waiting slots (KeyDatabase::waitingSlots) beside the data files: int32 count, then per slot the
// fifteen EntrySlot fields as a Zembrix.bin record has them (without the group and slot indices).
constexpr const char* kWaitingEntriesFileName = "WaitingEntries.bin";
constexpr const char* kWaitingDamagedMessage = "Unable to load WaitingEntries.bin, file is corrupted! ";

constexpr const char* kCorruptedMessage = "Unable to load Zembrix.bin, file is corrupted! ";
constexpr const char* kCountMismatchMessage =
    "Valid count for application array does not match with the entries while loading ";
constexpr const char* kWriteFailedMessage = "Unable to write Zembrix.bin file";

// The bytes of Zembrix.bin for the database as it is in memory.
std::string FormatKeyDatabase(const KeyDatabase& db);

// Replaces the Group table, the Group names (in index order, Groups renumbered so that a Group
// without used slots leaves no gap; activeGroup follows its Group) and activeGroup from `bytes`.
// What was read before a fault stays; the fault is reported with the messages above. A flag field
// other than 0 or 1, or a record with neither an Entry nor a PortAssignment, is such a fault: the
// writer never writes them. Returns whether the whole file was read.
bool ParseKeyDatabase(std::string_view bytes, KeyDatabase& db, MessageSink& sink);

// The bytes of the waiting slots file, and the slots read back from it (false: damaged; what was
// read before the fault is kept).
std::string FormatWaitingSlots(const std::vector<EntrySlot>& slots);
bool ParseWaitingSlots(std::string_view bytes, std::vector<EntrySlot>& slots);

// Start-up load from `directory`. First a save that was stopped part-way is finished or its leftovers
// removed (one message). Then Remote.dat (the keys), Zembrix.bin, Carriers.txt, the waiting slots and
// MoreEntries.bin;
// ShownNotices.txt is only looked at. Missing files are not reported: no keys, an empty Group table.
// A file that exists but cannot be read (also a folder or a pipe in its place) loads as nothing, but
// is reported ("Unable to read <path>: <reason>") and every later save of the database is refused, so
// what it holds survives; so is a damaged file, of which only a part was read. Slots whose stored key
// name is not the name of the key at their index are put back on their keys by name, or wait for a
// key of their name (one message); waiting slots whose key is there again go back (one message).
void LoadKeyDatabase(const std::string& directory, KeyDatabase& db, MessageSink& sink);

// Saves the database as one step (SaveFilesTogether): Zembrix.bin to `path`, and beside `remotePath`
// Remote.dat, Carriers.txt, the waiting slots and MoreEntries.bin (these three when they hold anything
// or exist). None is
// replaced when any cannot be written. Each failure is reported ("Unable to write Zembrix.bin file",
// "Unable to write " + path); a file that could not be read when loaded is not written, and nor is
// any other (the refusal says why); nor is a write-protected file ("Unable to write <path>:
// <reason>"). Returns true when all were written.
bool SaveKeyDatabase(const std::string& path, const std::string& remotePath, const KeyDatabase& db,
                     MessageSink& sink, bool sync = true);

// `directory` + "/" + name: how every data file is addressed.
std::string DataFilePath(const std::string& directory, const std::string& fileName);

}  // namespace zembrix::model
