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

// Start-up load from `directory`: Remote.dat first (the keys), then Zembrix.bin. Missing files are
// not reported: no keys, an empty Group table. A file that exists but cannot be read loads as
// nothing too, but is reported ("Unable to read <path>: <reason>") and every later save of it is
// refused, so what it holds survives; so is a damaged file, of which only a part was read. Slots whose
// stored key name is not the name of the key at their index (a save killed between its two renames)
// are put back on their keys by name, with one message.
void LoadKeyDatabase(const std::string& directory, KeyDatabase& db, MessageSink& sink);

// Writes Zembrix.bin to `path` and Remote.dat to `remotePath` together: both are written in full
// (with `sync`, flushed to the disk) before either replaces its old file, and neither replaces its
// old file when the other cannot be written. Each failure is reported ("Unable to write
// Zembrix.bin file", "Unable to write " + remotePath); a file that could not be read when loaded is
// not written, and nor is its partner (the refusal says why); nor is a write-protected file ("Unable to
// write <path>: <reason>"). Returns true when both were written.
bool SaveKeyDatabase(const std::string& path, const std::string& remotePath, const KeyDatabase& db,
                     MessageSink& sink, bool sync = true);

// `directory` + "/" + name: how every data file is addressed.
std::string DataFilePath(const std::string& directory, const std::string& fileName);

}  // namespace zembrix::model
