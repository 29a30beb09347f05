#include "model/key_database_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "model/byte_stream.h"
#include "model/remote_definition_file.h"
#include "temp_folder.h"

namespace zembrix::model {
namespace {

using zembrix::testing::TempFolder;

std::string Le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

std::string Str(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

EntrySlot FullEntry(const std::string& group, const std::string& key, const std::string& entry) {
    EntrySlot slot;
    slot.groupName = group;
    slot.entryName = entry;
    slot.keyName = key;
    slot.keyCodes = {17, 18, 65, 0, 0};
    slot.commandText = "Ctrl + Alt + A";
    slot.actionKind = kTargetWindow;
    slot.windowClass = "XTerm";
    slot.windowTitle = "Terminal";
    slot.matchByClass = 1;
    slot.matchByTitle = 1;
    slot.entryInUse = 1;
    slot.repeatDelayEnabled = 1;
    return slot;
}

EntrySlot PortOnly(const std::string& group, const std::string& key, uint8_t data) {
    EntrySlot slot;
    slot.groupName = group;
    slot.keyName = key;
    slot.portData = data;
    slot.portAssigned = 1;
    return slot;
}

// Two Groups: Entries, a PortAssignment-only slot, and a slot holding both, with the leftovers of
// a deleted Entry that are written as they are.
void FillSample(KeyDatabase& db) {
    db.AddGroup("Media");
    db.AddGroup("Lights");
    db.SetSlot(0, 0, FullEntry("Media", "Power", "Play"));
    db.SetSlot(0, 7, PortOnly("Media", "Seven", 0xA5));
    EntrySlot both = FullEntry("Lights", "Mute", "Dim");
    both.portAssigned = 1;
    both.portData = 0xFF;
    db.SetSlot(1, 99, both);
    EntrySlot leftovers = PortOnly("Lights", "One", 0x01);
    leftovers.applicationPath = "/usr/bin/true";
    leftovers.repeatDelayEnabled = 1;
    db.SetSlot(1, 1, leftovers);
    db.SetActiveGroup(1);
}

TEST(KeyDatabaseFileTest, EmptyDatabaseIsEightBytes) {
    KeyDatabase db;
    EXPECT_EQ(FormatKeyDatabase(db), Le32(0) + Le32(0));
    db.SetActiveGroup(3);
    EXPECT_EQ(FormatKeyDatabase(db), Le32(3) + Le32(0));
}

TEST(KeyDatabaseFileTest, RecordLayoutFollowsTheFieldOrder) {
    KeyDatabase db;
    db.AddGroup("G");
    EntrySlot slot = FullEntry("G", "K", "E");
    slot.portAssigned = 1;
    slot.portData = 0x5A;
    slot.actionKind = kLaunchApplication;
    slot.applicationPath = "/bin/app";
    db.SetSlot(0, 2, slot);
    std::string expected = Le32(0) + Le32(1) + Le32(0) + Le32(2) + Str("G") + Str("E") + Str("K") + Le32(17) +
                           Le32(18) + Le32(65) + Le32(0) + Le32(0) + Str("Ctrl + Alt + A") + Le32(2) +
                           Str("XTerm") + Str("Terminal") + Le32(1) + Le32(1) + "\x5A" + Le32(1) + Le32(1) +
                           Str("/bin/app") + Le32(1);
    EXPECT_EQ(FormatKeyDatabase(db), expected);
}

TEST(KeyDatabaseFileTest, StringLengthPrefixForms) {
    struct Case {
        size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {0xFFFD, "\xFF\xFD\xFF"},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        ByteWriter writer;
        writer.WriteString(text);
        EXPECT_EQ(writer.bytes(), c.prefix + text);
        ByteReader reader(writer.bytes());
        std::string back;
        ASSERT_TRUE(reader.ReadString(back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(KeyDatabaseFileTest, RoundTripKeepsEveryFieldGroupsAndActiveGroup) {
    KeyDatabase db;
    FillSample(db);
    std::string bytes = FormatKeyDatabase(db);

    KeyDatabase loaded;
    RecordingMessageSink sink;
    ParseKeyDatabase(bytes, loaded, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(loaded.groupTable(), db.groupTable());
    EXPECT_EQ(loaded.groupNames(), (std::vector<std::string>{"Media", "Lights"}));
    EXPECT_EQ(loaded.activeGroup(), 1);
    EXPECT_EQ(loaded.Slot(0, 7).entryInUse, 0);
    EXPECT_EQ(FormatKeyDatabase(loaded), bytes);
}

TEST(KeyDatabaseFileTest, TruncationAtEveryByteReportsCorruptionAndKeepsWholeRecords) {
    KeyDatabase db;
    FillSample(db);
    std::string bytes = FormatKeyDatabase(db);
    KeyDatabase loaded;  // each load replaces the whole table
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        loaded.SetActiveGroup(7);
        RecordingMessageSink sink;
        ParseKeyDatabase(std::string_view(bytes).substr(0, cut), loaded, sink);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{kCorruptedMessage});
        EXPECT_EQ(loaded.activeGroup(), cut < 4 ? 7 : 1);
        for (int g = 0; g < kGroupCount; ++g)
            for (int k = 0; k < kSlotsPerGroup; ++k)
                if (loaded.Slot(g, k).IsUsed()) {
                    EXPECT_EQ(loaded.Slot(g, k), db.Slot(g, k));
                }
    }
}

TEST(KeyDatabaseFileTest, FailureRows) {
    std::string record = Le32(0) + Le32(5) + Str("G") + Str("E") + Str("K") + Le32(0) + Le32(0) + Le32(0) +
                         Le32(0) + Le32(0) + Str("") + Le32(0) + Str("") + Str("") + Le32(0) + Le32(0) +
                         std::string(1, '\0') + Le32(0) + Le32(1) + Str("") + Le32(0);
    std::string recordTail = record.substr(8);
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
        int usedSlots;
    };
    const Case cases[] = {
        {"four bytes", Le32(2), kCorruptedMessage, 0},
        {"negative count", Le32(0) + Le32(0xFFFFFFFF) + record, kCountMismatchMessage, 0},
        {"count larger than the records", Le32(0) + Le32(2) + record, kCorruptedMessage, 1},
        {"group index 30", Le32(0) + Le32(2) + record + Le32(30) + Le32(0) + recordTail, kCorruptedMessage,
         1},
        {"group index -1", Le32(0) + Le32(2) + record + Le32(0xFFFFFFFF) + Le32(0) + recordTail,
         kCorruptedMessage, 1},
        {"slot index 100", Le32(0) + Le32(2) + record + Le32(0) + Le32(100) + recordTail, kCorruptedMessage,
         1},
        {"a byte after the last record", Le32(0) + Le32(1) + record + std::string(1, '\0'), kCorruptedMessage,
         1},
        {"count smaller than the records", Le32(0) + Le32(1) + record + record, kCorruptedMessage, 1},
        {"record repeated", Le32(0) + Le32(2) + record + record, kCorruptedMessage, 1},
        {"slot before the previous one", Le32(0) + Le32(2) + record + Le32(0) + Le32(3) + recordTail,
         kCorruptedMessage, 1},
        {"group before the previous one",
         Le32(0) + Le32(2) + Le32(1) + Le32(5) + recordTail + Le32(0) + Le32(6) + recordTail,
         kCorruptedMessage, 1},
        {"4 GiB length prefix",
         Le32(0) + Le32(1) + Le32(0) + Le32(0) + std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7),
         kCorruptedMessage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDatabase db;
        RecordingMessageSink sink;
        ParseKeyDatabase(c.bytes, db, sink);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(db.CountUsedSlots(), c.usedSlots);
        EXPECT_EQ(db.activeGroup(), c.name == std::string("four bytes") ? 2 : 0);
        if (c.usedSlots == 1) {
            EXPECT_EQ(db.Slot(0, 5).entryName, "E");
        }
    }
}

// The writer writes each flag as 0 or 1 and only used slots: any other value is a damaged record, and
// what comes before it stays.
TEST(KeyDatabaseFileTest, FlagsOtherThanZeroOrOneAreDamage) {
    struct Flags {
        int32_t matchByClass = 0, matchByTitle = 0, portAssigned = 0, entryInUse = 1, repeatDelay = 0;
    };
    auto record = [](int32_t slot, const Flags& f) {
        return Le32(0) + Le32(slot) + Str("G") + Str("E") + Str("K") + std::string(20, '\0') + Str("") +
               Le32(0) + Str("") + Str("") + Le32(f.matchByClass) + Le32(f.matchByTitle) +
               std::string(1, '\0') + Le32(f.portAssigned) + Le32(f.entryInUse) + Str("") +
               Le32(f.repeatDelay);
    };
    struct Case {
        const char* name;
        Flags flags;
    };
    const Case cases[] = {
        {"entryInUse 2 beside a PortAssignment", {0, 0, 1, 2, 0}},
        {"entryInUse 0x101", {0, 0, 0, 0x101, 0}},
        {"portAssigned 3", {0, 0, 3, 1, 0}},
        {"matchByClass -1", {-1, 0, 0, 1, 0}},
        {"matchByTitle 16", {0, 16, 0, 1, 0}},
        {"repeatDelayEnabled 256", {0, 0, 0, 1, 256}},
        {"neither an Entry nor a PortAssignment", {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDatabase db;
        RecordingMessageSink sink;
        EXPECT_FALSE(ParseKeyDatabase(Le32(0) + Le32(2) + record(1, Flags{}) + record(2, c.flags), db, sink));
        EXPECT_EQ(sink.texts(), std::vector<std::string>{kCorruptedMessage});
        EXPECT_EQ(db.CountUsedSlots(), 1);
        EXPECT_EQ(db.Slot(0, 1).entryName, "E");
    }
    KeyDatabase db;
    RecordingMessageSink sink;
    EXPECT_TRUE(ParseKeyDatabase(Le32(0) + Le32(1) + record(1, Flags{1, 1, 1, 1, 1}), db, sink));
    EXPECT_TRUE(sink.texts().empty());
}

TEST(KeyDatabaseFileTest, GroupsWithoutUsedSlotsLeaveNoGap) {
    KeyDatabase db;
    for (const char* name : {"A", "B", "C", "D"}) db.AddGroup(name);
    db.SetSlot(0, 0, FullEntry("A", "K", "a"));
    db.SetSlot(2, 3, PortOnly("C", "K3", 9));
    db.SetSlot(3, 1, FullEntry("D", "K1", "d"));

    struct Case {
        int32_t storedActive;
        int32_t loadedActive;
    };
    for (Case c : {Case{2, 1}, Case{3, 2}, Case{0, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.storedActive);
        db.SetActiveGroup(c.storedActive);
        KeyDatabase loaded;
        RecordingMessageSink sink;
        ParseKeyDatabase(FormatKeyDatabase(db), loaded, sink);
        EXPECT_EQ(loaded.groupNames(), (std::vector<std::string>{"A", "C", "D"}));
        EXPECT_EQ(loaded.Slot(1, 3).portData, 9);
        EXPECT_EQ(loaded.Slot(2, 1).entryName, "d");
        EXPECT_FALSE(loaded.Slot(3, 1).IsUsed());
        EXPECT_EQ(loaded.activeGroup(), c.loadedActive);
    }
}

TEST(KeyDatabaseFileTest, ActiveGroupWithoutItsGroup) {
    struct Case {
        int32_t stored;
        int32_t loaded;
    };
    for (Case c : {Case{5, 5}, Case{29, 29}, Case{30, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.stored);
        KeyDatabase db;
        db.AddGroup("A");
        db.SetSlot(0, 0, FullEntry("A", "K", "a"));
        db.SetActiveGroup(c.stored);
        std::string bytes = FormatKeyDatabase(db);
        KeyDatabase loaded;
        RecordingMessageSink sink;
        ParseKeyDatabase(bytes, loaded, sink);
        EXPECT_EQ(loaded.activeGroup(), c.loaded);
        // Nothing moved: a Group index that was in the table is written back as it was read.
        if (c.stored == c.loaded) {
            EXPECT_EQ(FormatKeyDatabase(loaded), bytes);
        }
    }
}

class KeyDatabaseFolderTest : public ::testing::Test {
  protected:
    TempFolder folder;
    RecordingMessageSink sink;
};

TEST_F(KeyDatabaseFolderTest, SaveThenLoadRestoresKeysAndGroups) {
    KeyDatabase db;
    // Every used slot of the sample on the key of its name, as the program stores them.
    for (int k = 0; k < kSlotsPerGroup; ++k) {
        const std::map<int, std::string> named = {{0, "Power"}, {1, "One"}, {7, "Seven"}, {99, "Mute"}};
        db.AppendKey(named.count(k) ? named.at(k) : "K" + std::to_string(k), {560, static_cast<uint32_t>(k)});
    }
    FillSample(db);
    ASSERT_TRUE(SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
    EXPECT_TRUE(sink.texts().empty());

    KeyDatabase loaded;
    LoadKeyDatabase(folder.path(), loaded, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(loaded.keyNames(), db.keyNames());
    EXPECT_EQ(loaded.keySamples(), db.keySamples());
    EXPECT_EQ(loaded.groupTable(), db.groupTable());
    EXPECT_EQ(loaded.groupNames(), db.groupNames());
    EXPECT_EQ(loaded.activeGroup(), 1);
}

TEST_F(KeyDatabaseFolderTest, MissingFilesLoadNothingSilently) {
    KeyDatabase db;
    db.AppendKey("Old", {1});
    db.AddGroup("Old");
    db.SetSlot(0, 0, FullEntry("Old", "Old", "old"));
    LoadKeyDatabase(folder.path(), db, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(db.keyCount(), 0);
    EXPECT_EQ(db.keySampleStarts(), std::vector<int32_t>{0});
    EXPECT_EQ(db.CountUsedSlots(), 0);
    EXPECT_TRUE(db.groupNames().empty());
}

TEST_F(KeyDatabaseFolderTest, UnwritableFolderReportsBothFilesAndCreatesNothing) {
    KeyDatabase db;
    std::string missing = folder.File("no-such-folder");
    EXPECT_FALSE(SaveKeyDatabase(missing + "/Zembrix.bin", missing + "/Remote.dat", db, sink));
    EXPECT_EQ(sink.texts(),
              (std::vector<std::string>{kWriteFailedMessage, "Unable to write " + missing + "/Remote.dat"}));
}

// A write that fails part-way (the file size limit stands in for a full disk) leaves the previous
// files exactly as they were, and no temporary file behind.
TEST_F(KeyDatabaseFolderTest, FailedWriteLeavesPreviousFilesWhole) {
    KeyDatabase db;
    db.AppendKey("Power", {9000, 4500, 560});
    FillSample(db);
    folder.Write("Zembrix.bin", "old database");
    folder.Write("Remote.dat", "old keys");

    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    bool written = SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{kWriteFailedMessage,
                                                      "Unable to write " + folder.File("Remote.dat")}));
    EXPECT_EQ(folder.Read("Zembrix.bin"), "old database");
    EXPECT_EQ(folder.Read("Remote.dat"), "old keys");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// A data file that exists but cannot be read (here a folder or a named pipe in its place; the tests
// run as root, for whom no permission is ever denied) is reported, loads as nothing, and every later
// save of the database is refused, so that neither file is replaced.
TEST_F(KeyDatabaseFolderTest, UnreadableFileIsReportedAndNeverSavedOver) {
    struct Case {
        const char* file;
        bool pipe;
        const char* reason;
    };
    for (const Case& c :
         {Case{"Remote.dat", false, "Is a directory"}, Case{"Zembrix.bin", false, "Is a directory"},
          Case{"Remote.dat", true, "not a regular file"}}) {
        SCOPED_TRACE(std::string(c.file) + (c.pipe ? " pipe" : " folder"));
        TempFolder data;
        KeyDatabase original;
        original.AppendKey("Power", {9000, 4500, 560});
        FillSample(original);
        ASSERT_TRUE(
            SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), original, sink, false));
        const std::string other = std::string(c.file) == "Remote.dat" ? "Zembrix.bin" : "Remote.dat";
        const std::string otherBytes = data.Read(other);
        std::filesystem::remove(data.File(c.file));
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(data.File(c.file).c_str(), 0600), 0);
        } else {
            std::filesystem::create_directory(data.File(c.file));
        }
        sink.Clear();

        KeyDatabase db;
        LoadKeyDatabase(data.path(), db, sink);
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{"Unable to read " + data.File(c.file) + ": " + c.reason});

        sink.Clear();
        db.AppendKey("New", {1, 2});
        EXPECT_FALSE(SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), db, sink, false));
        if (std::string(c.file) == "Remote.dat") {
            EXPECT_FALSE(WriteRemoteDefinitions(data.File("Remote.dat"), db, sink));
        }
        ASSERT_FALSE(sink.texts().empty());
        EXPECT_EQ(sink.texts()[0], "Not saved: " + data.File(c.file) + " could not be read (" + c.reason +
                                       "), so it is left as it is");
        EXPECT_EQ(data.Read(other), otherBytes);
        EXPECT_EQ(std::filesystem::is_directory(data.File(c.file)), !c.pipe);
    }
}

// A file the user write-protected is not replaced, even by root, whose rename would go around the
// protection; neither is its partner, and the message says which and why.
TEST_F(KeyDatabaseFolderTest, WriteProtectedFilesAreNotReplaced) {
    for (const char* file : {"Zembrix.bin", "Remote.dat"}) {
        SCOPED_TRACE(file);
        TempFolder data;
        data.Write("Zembrix.bin", "old database");
        data.Write("Remote.dat", "old keys");
        // Through a link, as a data folder kept elsewhere would be reached.
        std::filesystem::rename(data.File(file), data.File("real"));
        std::filesystem::create_symlink("real", data.File(file));
        ASSERT_EQ(::chmod(data.File("real").c_str(), 0444), 0);
        KeyDatabase db;
        db.AppendKey("Power", {9000});
        FillSample(db);
        sink.Clear();
        EXPECT_FALSE(SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), db, sink, false));
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{"Unable to write " + data.File(file) + ": Permission denied"});
        if (std::string(file) == "Remote.dat") {
            EXPECT_FALSE(WriteRemoteDefinitions(data.File(file), db, sink));
            EXPECT_EQ(sink.texts().back(), "Unable to write " + data.File(file) + ": Permission denied");
        }
        EXPECT_EQ(data.Read("Zembrix.bin"), "old database");
        EXPECT_EQ(data.Read("Remote.dat"), "old keys");
        EXPECT_EQ(std::filesystem::status(data.File("real")).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                      std::filesystem::perms::others_read);
    }
}

// Of a file read in part, only the part is held: saving would replace the rest for good.
TEST_F(KeyDatabaseFolderTest, DamagedDatabaseIsNotSavedOver) {
    KeyDatabase original;
    original.AppendKey("Power", {9000});
    FillSample(original);
    const std::string cut = FormatKeyDatabase(original).substr(0, 100);
    folder.Write("Zembrix.bin", cut);
    folder.Write("Remote.dat", FormatRemoteDefinitions(original));
    KeyDatabase db;
    LoadKeyDatabase(folder.path(), db, sink);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{kCorruptedMessage});
    sink.Clear();
    EXPECT_FALSE(SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>{"Not saved: " + folder.File("Zembrix.bin") +
                                       " could not be read (file is corrupted), so it is left as it is"});
    EXPECT_EQ(folder.Read("Zembrix.bin"), cut);
}

// A Zembrix.bin beside another Remote.dat (a copied file, a hand edit). Each slot carries its key's
// name: loading puts it back on that key, or puts it aside to wait for a key of its name when the keys
// have none, so that no press runs another key's Entry and nothing is lost. One message says so.
TEST_F(KeyDatabaseFolderTest, SlotsOfAPartedPairGoBackToTheirKeysByName) {
    auto entryOn = [](const std::string& key, const std::string& entry) {
        return FullEntry("G", key, entry);
    };
    struct Case {
        const char* what;
        std::vector<std::string> oldKeys;                   // Remote.dat as it was before the save
        std::vector<std::string> newKeys;                   // the keys of the new Zembrix.bin
        std::vector<std::pair<int, std::string>> expected;  // slot index, Entry name after loading
        std::string message;
    };
    const Case cases[] = {
        {"a key deleted before the save",
         {"Power", "Mute", "Volume"},
         {"Power", "Volume"},
         {{0, "power"}, {2, "volume"}},
         "Zembrix.bin does not match Remote.dat: 1 Entries or PortAssignments were put back on their keys by "
         "name"},
        {"a key learned and used before the save",
         {"Power", "Mute"},
         {"Power", "Eject", "Mute"},
         {{0, "power"}, {1, "mute"}},
         "Zembrix.bin does not match Remote.dat: 1 Entries or PortAssignments were put back on their keys by "
         "name; 1 wait for a key of their name (kept in WaitingEntries.bin): G/eject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        KeyDatabase saved;
        for (const std::string& key : c.newKeys) saved.AppendKey(key, {560});
        saved.AddGroup("G");
        for (int k = 0; k < saved.keyCount(); ++k) {
            std::string entry = c.newKeys[k];
            for (char& ch : entry) ch = static_cast<char>(std::tolower(ch));
            saved.SetSlot(0, k, entryOn(c.newKeys[k], entry));
        }
        std::vector<RemoteKey> oldKeys;
        for (const std::string& key : c.oldKeys) oldKeys.push_back({key, {560}});
        data.Write("Zembrix.bin", FormatKeyDatabase(saved));
        data.Write("Remote.dat", FormatRemoteDefinitions(oldKeys));

        KeyDatabase db;
        sink.Clear();
        LoadKeyDatabase(data.path(), db, sink);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        std::vector<std::pair<int, std::string>> loaded;
        for (int k = 0; k < kSlotsPerGroup; ++k)
            if (db.Slot(0, k).IsUsed()) loaded.emplace_back(k, db.Slot(0, k).entryName);
        EXPECT_EQ(loaded, c.expected);
        for (const auto& [k, entry] : loaded) EXPECT_EQ(db.Slot(0, k).keyName, db.keyNames()[k]);
        EXPECT_TRUE(db.databaseModified);
    }
}

// Temporary files that a save killed between naming and renaming left behind go with the next save;
// other files that only look alike stay.
TEST_F(KeyDatabaseFolderTest, NextSaveRemovesTemporariesOfAKilledSave) {
    for (const char* name :
         {"Zembrix.bin.tmp-a1B2c3", "Remote.dat.tmp-XyZ789", "Remote.dat.tmp-keep", "notes.tmp-abcdef"})
        folder.Write(name, "left");
    KeyDatabase db;
    db.AppendKey("Power", {9000});
    ASSERT_TRUE(SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Zembrix.bin", "Remote.dat", "Remote.dat.tmp-keep",
                                            "notes.tmp-abcdef"}));
}

// Entries find their keys by index, so a save writes both files or neither.
TEST_F(KeyDatabaseFolderTest, KeysThatCannotBeWrittenKeepTheOldDatabaseToo) {
    folder.Write("Zembrix.bin", "old database");
    KeyDatabase db;
    db.AppendKey("Power", {9000});
    FillSample(db);
    const std::string remote = folder.File("missing/Remote.dat");
    EXPECT_FALSE(SaveKeyDatabase(folder.File("Zembrix.bin"), remote, db, sink, false));
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{kWriteFailedMessage, "Unable to write " + remote}));
    EXPECT_EQ(folder.Read("Zembrix.bin"), "old database");
}

// A data file kept elsewhere through a link stays a link; the file it names gets the contents.
TEST_F(KeyDatabaseFolderTest, LinkedDataFilesStayLinks) {
    std::filesystem::create_directory(folder.File("real"));
    folder.Write("real/Zembrix.bin", "old");
    std::filesystem::create_symlink("real/Zembrix.bin", folder.File("Zembrix.bin"));
    // A link whose file does not exist yet gets that file.
    std::filesystem::create_symlink(folder.File("real/Remote.dat"), folder.File("Remote.dat"));
    KeyDatabase db;
    db.AppendKey("Power", {9000, 4500});
    FillSample(db);
    ASSERT_TRUE(SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("Zembrix.bin")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("Remote.dat")));
    EXPECT_EQ(folder.Read("real/Zembrix.bin"), FormatKeyDatabase(db));
    EXPECT_EQ(folder.Read("real/Remote.dat"), FormatRemoteDefinitions(db));
}

// A save killed while it writes (here by the file size limit's signal) leaves the old file and
// nothing else: repeated kills must not fill the folder with temporary files.
TEST_F(KeyDatabaseFolderTest, SaveKilledWhileWritingLeavesNoTemporaryFile) {
    folder.Write("Zembrix.bin", "old database");
    folder.Write("Remote.dat", "old keys");
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit small{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &small);
            KeyDatabase db;
            db.AppendKey("Long", std::vector<uint32_t>(1000, 560));
            RecordingMessageSink childSink;
            SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, childSink, false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    }
    EXPECT_EQ(folder.Read("Zembrix.bin"), "old database");
    EXPECT_EQ(folder.Read("Remote.dat"), "old keys");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// The names of the files in `folder`.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Generation n of a database: one key, an Entry on it and a further one on its long press, the key's
// carrier and an Entry waiting for a key that is not there, so that every file of a save tells which
// save wrote it.
void FillGeneration(KeyDatabase& db, int n) {
    const std::string key = "K" + std::to_string(n);
    db.ReplaceKeys({{key, {9000, 4500, static_cast<uint32_t>(n)}}});
    db.SetGroupNames({"G"});
    db.SetSlot(0, 0, FullEntry("G", key, "E" + std::to_string(n)));
    db.carriers = {{key, 30000 + static_cast<uint32_t>(n % 1000)}};
    db.waitingSlots = {FullEntry("G", "Gone", "W" + std::to_string(n))};
    db.moreEntries.Replace({{EntryTrigger::kLong, FullEntry("G", key, "L" + std::to_string(n))}});
}

// The generation the loaded files hold, -1 when they are not all of one save.
int LoadedGeneration(const KeyDatabase& db) {
    if (db.keyCount() != 1 || db.waitingSlots.size() != 1) return -1;
    const std::string key = db.keyNames()[0];
    const int n = std::stoi(key.substr(1));
    const bool whole = db.Slot(0, 0).entryName == "E" + std::to_string(n) &&
                       db.carriers == KeyCarriers{{key, 30000 + static_cast<uint32_t>(n % 1000)}} &&
                       db.waitingSlots[0].entryName == "W" + std::to_string(n) && db.CountUsedSlots() == 1 &&
                       db.moreEntries.Find("G", key, EntryTrigger::kLong).value_or(EntrySlot{}).entryName ==
                           "L" + std::to_string(n);
    return whole ? n : -1;
}

// A save is one step: killed at 1,000 random moments, it leaves after the next load either every file
// of the save before or every file of the new one, never some of each, and no other file. A load that
// finds a stopped save says so in one line.
TEST_F(KeyDatabaseFolderTest, SavesKilledAtRandomMomentsLeaveNoTornState) {
    const std::string bin = folder.File("Zembrix.bin");
    const std::string remote = folder.File("Remote.dat");
    {
        KeyDatabase first;
        FillGeneration(first, 0);
        ASSERT_TRUE(SaveKeyDatabase(bin, remote, first, sink, false));
    }
    const std::set<std::string> dataFiles = {"Zembrix.bin", "Remote.dat", "Carriers.txt",
                                             "WaitingEntries.bin", "MoreEntries.bin"};
    std::mt19937 random(20261213);
    int torn = 0;
    int finished = 0;  // loads that put a journalled save in place
    int undone = 0;    // loads that removed the temporaries of a save stopped before its journal
    // One database for every load and, in the child, every save: a fresh table costs more than a save.
    KeyDatabase db;
    // Under ThreadSanitizer each process costs many times as much; the states are no different.
#ifdef __SANITIZE_THREAD__
    constexpr int kKills = 50;
#else
    constexpr int kKills = 1000;
#endif
    for (int round = 0; round < kKills; ++round) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingMessageSink childSink;
            for (int n = 1;; ++n) {
                FillGeneration(db, round * 1000 + n);
                SaveKeyDatabase(bin, remote, db, childSink, false);
                childSink.Clear();
                if (n == 1) (void)!::write(started[1], "s", 1);
            }
        }
        // The kill falls anywhere in the saves that follow the child's first one (a save takes some
        // hundred microseconds).
        char byte = 0;
        ::close(started[1]);
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 500)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        RecordingMessageSink loadSink;
        LoadKeyDatabase(folder.path(), db, loadSink);
        bool whole = LoadedGeneration(db) >= 0 && FilesIn(folder.path()) == dataFiles;
        for (const std::string& text : loadSink.texts()) {
            whole = whole && text.rfind("An interrupted save ", 0) == 0;
            finished += text.find(" was finished ") != std::string::npos ? 1 : 0;
            undone += text.find(" left files that were removed ") != std::string::npos ? 1 : 0;
        }
        if (!whole) {
            ++torn;
            ADD_FAILURE() << "round " << round << ": " << ::testing::PrintToString(loadSink.texts());
            if (torn > 5) break;
        }
    }
    EXPECT_EQ(torn, 0);
    std::printf("%d kills: %d loads finished a stopped save, %d undid one\n", kKills, finished, undone);
}

// What a stopped save leaves is put right at the next load: a save whose journal was written is
// finished, one stopped before is undone (its temporaries removed); files that only look alike stay.
TEST_F(KeyDatabaseFolderTest, LoadFinishesOrUndoesAStoppedSave) {
    KeyDatabase oldDb;
    FillGeneration(oldDb, 1);
    KeyDatabase newDb;
    FillGeneration(newDb, 2);
    const std::string newBin = FormatKeyDatabase(newDb);
    const std::string newRemote = FormatRemoteDefinitions(newDb);
    for (const bool journalWritten : {true, false}) {
        SCOPED_TRACE(journalWritten);
        TempFolder data;
        ASSERT_TRUE(SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), oldDb, sink, false));
        // Stopped after the first rename: Zembrix.bin is new, Remote.dat's new text still waits.
        if (journalWritten) data.Write("Zembrix.bin", newBin);
        data.Write("Remote.dat.tmp-Ab12Cd", newRemote);
        data.Write("Zembrix.bin.tmp-keep", "not a temporary of a save");
        if (journalWritten) {
            data.Write("Zembrix.saving", "Zembrix save 1\n" + std::to_string(newBin.size()) +
                                             " 22:Zembrix.bin.tmp-Xy98Zw 11:Zembrix.bin\n" +
                                             std::to_string(newRemote.size()) +
                                             " 21:Remote.dat.tmp-Ab12Cd 10:Remote.dat\n");
        }
        sink.Clear();
        KeyDatabase db;
        LoadKeyDatabase(data.path(), db, sink);
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{journalWritten
                                               ? "An interrupted save was finished (Remote.dat put in place)"
                                               : "An interrupted save left files that were removed "
                                                 "(Remote.dat.tmp-Ab12Cd)"});
        EXPECT_EQ(db.keyNames()[0], journalWritten ? "K2" : "K1");
        EXPECT_EQ(db.Slot(0, 0).entryName, journalWritten ? "E2" : "E1");
        EXPECT_EQ(FilesIn(data.path()),
                  (std::set<std::string>{"Zembrix.bin", "Remote.dat", "Carriers.txt", "WaitingEntries.bin",
                                         "MoreEntries.bin", "Zembrix.bin.tmp-keep"}));
    }
}

// An Entry whose key name Remote.dat lacks (a hand edit, a copied Remote.dat) is never lost and never
// fired: it waits, is saved beside the data files, and goes back on a key of its name once one is
// learned or imported, making its Group again if that went.
TEST_F(KeyDatabaseFolderTest, EntriesWithoutTheirKeyWaitAndComeBackWithIt) {
    KeyDatabase saved;
    saved.AppendKey("Power", {560});
    saved.AppendKey("VolUp", {561});
    saved.AddGroup("TV");
    saved.AddGroup("Radio");
    saved.SetSlot(0, 0, FullEntry("TV", "Power", "on"));
    saved.SetSlot(0, 1, FullEntry("TV", "VolUp", "louder"));
    saved.SetSlot(1, 1, PortOnly("Radio", "VolUp", 0x0F));
    folder.Write("Zembrix.bin", FormatKeyDatabase(saved));
    folder.Write("Remote.dat", FormatRemoteDefinitions(std::vector<RemoteKey>{{"Power", {560}}}));

    KeyDatabase db;
    LoadKeyDatabase(folder.path(), db, sink);
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>{"Zembrix.bin does not match Remote.dat: 2 wait for a key "
                                       "of their name (kept in WaitingEntries.bin): TV/louder, "
                                       "Radio/VolUp"});
    EXPECT_EQ(db.CountUsedSlots(), 1) << "no press can reach a waiting Entry";
    ASSERT_EQ(db.waitingSlots.size(), 2u);
    ASSERT_TRUE(SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));

    // The next start finds them waiting, with nothing to say.
    sink.Clear();
    KeyDatabase next;
    LoadKeyDatabase(folder.path(), next, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(next.waitingSlots, db.waitingSlots);
    EXPECT_EQ(next.groupNames(), std::vector<std::string>{"TV"});

    // Another key learned first leaves them waiting; the key of their name takes them back.
    next.AppendKey("Mute", {570});
    EXPECT_EQ(next.waitingSlots.size(), 2u);
    next.databaseModified = false;
    next.AppendKey("VolUp", {562});
    EXPECT_TRUE(next.waitingSlots.empty());
    EXPECT_TRUE(next.databaseModified);
    EXPECT_EQ(next.Slot(0, 2).entryName, "louder");
    EXPECT_EQ(next.groupNames(), (std::vector<std::string>{"TV", "Radio"}));
    EXPECT_EQ(next.Slot(1, 2).portData, 0x0F);

    // An import that replaces the keys brings them back too.
    KeyDatabase imported;
    imported.waitingSlots = db.waitingSlots;
    imported.ReplaceKeysKeepingSlots({{"VolUp", {562}}});
    EXPECT_TRUE(imported.waitingSlots.empty());
    EXPECT_EQ(imported.Slot(imported.FindGroup("TV"), 0).entryName, "louder");
}

// Carriers.txt is a data file like the others: damage and a file that cannot be read are reported,
// what it holds is not taken for carriers, and no save replaces it (nor any other data file).
TEST_F(KeyDatabaseFolderTest, DamagedOrUnreadableCarriersAreReportedAndNeverSavedOver) {
    struct Case {
        const char* what;
        std::string contents;  // empty: a named pipe
        std::string message;
    };
    const Case cases[] = {
        {"cut inside its last line", "Power 36000\nK001 56",
         "Unable to load Carriers.txt, file is corrupted at line 2"},
        {"a NUL in a line", std::string("Power 36000\nMu\0te 40000\n", 24),
         "Unable to load Carriers.txt, file is corrupted at line 2"},
        {"not text",
         "\x7f"
         "ELF\x02\x01\x01",
         "Unable to load Carriers.txt, file is corrupted at line 1"},
        {"a named pipe", "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        KeyDatabase original;
        original.AppendKey("Power", {560});
        ASSERT_TRUE(
            SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), original, sink, false));
        const std::string remote = data.Read("Remote.dat");
        if (c.contents.empty()) {
            ASSERT_EQ(::mkfifo(data.File("Carriers.txt").c_str(), 0600), 0);
        } else {
            data.Write("Carriers.txt", c.contents);
        }
        sink.Clear();
        KeyDatabase db;
        LoadKeyDatabase(data.path(), db, sink);  // a pipe is never waited on
        ASSERT_EQ(sink.texts().size(), 1u);
        EXPECT_NE(sink.texts()[0].find(c.message), std::string::npos) << sink.texts()[0];
        EXPECT_EQ(db.carriers.count("K001"), 0u);

        sink.Clear();
        db.AppendKey("Mute", {570});
        EXPECT_FALSE(SaveKeyDatabase(data.File("Zembrix.bin"), data.File("Remote.dat"), db, sink, false));
        EXPECT_EQ(data.Read("Remote.dat"), remote);
        if (c.contents.empty()) {
            struct stat info {};
            ASSERT_EQ(::lstat(data.File("Carriers.txt").c_str(), &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else {
            EXPECT_EQ(data.Read("Carriers.txt"), c.contents);
        }
    }
}

}  // namespace
}  // namespace zembrix::model
