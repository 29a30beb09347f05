#include "model/more_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/byte_stream.h"
#include "model/entry_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/slot_record.h"
#include "temp_folder.h"

namespace zembrix::model {
namespace {

using zembrix::testing::TempFolder;

EntrySlot EntryOn(const std::string& group, const std::string& key, const std::string& name) {
    EntrySlot entry;
    entry.groupName = group;
    entry.keyName = key;
    entry.entryName = name;
    entry.commandText = name + " keys";
    entry.keyCodes = {17, 65, 0, 0, 0};
    entry.repeatDelayEnabled = 1;
    entry.entryInUse = 1;
    return entry;
}

// Keys Power and Vol+, Groups TV and Radio with an Entry on each key, and further Entries on Power:
// TV's long and double presses, Radio's hold.
class MoreEntriesTest : public ::testing::Test {
  protected:
    MoreEntriesTest() {
        db.AppendKey("Power", {9000, 4500, 560});
        db.AppendKey("Vol+", {9000, 4500, 561});
        for (const char* group : {"TV", "Radio"}) {
            const int g = db.AddGroup(group);
            db.SetSlot(g, 0, EntryOn(group, "Power", std::string(group) + " on"));
            db.SetSlot(g, 1, EntryOn(group, "Vol+", std::string(group) + " louder"));
        }
        db.moreEntries.Put(EntryTrigger::kLong, EntryOn("TV", "Power", "TV off"));
        db.moreEntries.Put(EntryTrigger::kDouble, EntryOn("TV", "Power", "TV input"));
        db.moreEntries.Put(EntryTrigger::kHold, EntryOn("Radio", "Power", "Radio scan"));
    }

    // "Group/Entry/trigger" of every further Entry.
    std::vector<std::string> Listed(const KeyDatabase& from) const {
        std::vector<std::string> listed;
        for (const MoreEntry& more : from.moreEntries.All())
            listed.push_back(more.entry.groupName + "/" + more.entry.entryName + "/" +
                             EntryTriggerName(more.trigger));
        return listed;
    }

    bool Save() {
        return SaveKeyDatabase(folder.File(kKeyDatabaseFileName), folder.File(kRemoteDefinitionFileName), db,
                               sink, false);
    }

    TempFolder folder;
    RecordingMessageSink sink;
    KeyDatabase db;
};

TEST_F(MoreEntriesTest, SavedWithTheDataFilesAndLoadedBackWhole) {
    ASSERT_TRUE(Save());
    KeyDatabase loaded;
    LoadKeyDatabase(folder.path(), loaded, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(loaded.moreEntries.All(), db.moreEntries.All());
    EXPECT_EQ(Listed(loaded),
              (std::vector<std::string>{"Radio/Radio scan/hold", "TV/TV off/long", "TV/TV input/double"}));

    // None left: the file stays, empty, so that a later load does not bring old ones back.
    db.moreEntries.Replace({});
    ASSERT_TRUE(Save());
    LoadKeyDatabase(folder.path(), loaded, sink);
    EXPECT_TRUE(loaded.moreEntries.empty());
    EXPECT_TRUE(folder.Exists(kMoreEntriesFileName));

    // A folder without the file (every folder before it) has none, and says nothing.
    TempFolder bare;
    KeyDatabase plain;
    plain.AppendKey("Power", {560});
    ASSERT_TRUE(SaveKeyDatabase(bare.File(kKeyDatabaseFileName), bare.File(kRemoteDefinitionFileName), plain,
                                sink, false));
    EXPECT_FALSE(bare.Exists(kMoreEntriesFileName));
    LoadKeyDatabase(bare.path(), loaded, sink);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_TRUE(loaded.moreEntries.empty());
}

// A damaged file is told in one line, what it let through is kept, and no save replaces it.
TEST_F(MoreEntriesTest, ADamagedFileIsReportedAndNeverWrittenOver) {
    auto record = [](const std::string& trigger, const EntrySlot& entry) {
        ByteWriter out;
        out.WriteString(trigger);
        WriteSlotRecord(out, entry);
        return out.bytes();
    };
    auto file = [](int32_t count, const std::string& records) {
        ByteWriter out;
        out.WriteI32(count);
        return out.bytes() + records;
    };
    const std::string good = record("long", EntryOn("TV", "Power", "TV off"));
    EntrySlot unused = EntryOn("TV", "Power", "TV off");
    unused.entryInUse = 0;
    unused.portAssigned = 1;
    EntrySlot withByte = EntryOn("TV", "Power", "TV off");
    withByte.portAssigned = 1;
    struct Case {
        const char* what;
        std::string bytes;
        size_t kept;
    };
    const Case cases[] = {
        {"cut short", file(1, good.substr(0, good.size() - 3)), 0},
        {"a record more than counted", file(1, good + good), 1},
        {"an unknown trigger", file(1, record("sometimes", EntryOn("TV", "Power", "TV off"))), 0},
        {"one button and trigger twice", file(2, good + good), 1},
        {"an Entry not in use", file(1, record("long", unused)), 0},
        {"a port byte", file(1, record("long", withByte)), 0},
        {"no key name", file(1, record("long", EntryOn("TV", "", "TV off"))), 0},
        {"a negative count", file(-1, ""), 0},
    };
    ASSERT_TRUE(Save());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write(kMoreEntriesFileName, c.bytes);
        sink.Clear();
        KeyDatabase loaded;
        LoadKeyDatabase(folder.path(), loaded, sink);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{kMoreEntriesDamagedMessage});
        EXPECT_EQ(loaded.moreEntries.All().size(), c.kept);
        EXPECT_EQ(loaded.Slot(0, 0).entryName, "TV on");  // the other files load as ever

        sink.Clear();
        EXPECT_FALSE(SaveKeyDatabase(folder.File(kKeyDatabaseFileName),
                                     folder.File(kRemoteDefinitionFileName), loaded, sink, false));
        EXPECT_EQ(sink.texts().size(), 1u);
        EXPECT_EQ(folder.Read(kMoreEntriesFileName), c.bytes);
    }
}

// A button's further Entries live while its slot holds an Entry: deleting that Entry hands the slot
// to the next one (its trigger with it), so the button and its Group go on; removing a Group, a key,
// or replacing the keys drops those left without their button.
TEST_F(MoreEntriesTest, DeletesKeepTheFurtherEntriesOnTheirButtons) {
    EntryTriggers triggers;
    triggers.Set("TV", "Power", EntryTrigger::kPress);
    EXPECT_FALSE(GroupGoesWithEntry(db, 0, 0));
    EXPECT_EQ(DeleteEntry(db, 0, 0, &triggers), DeleteEntryOutcome::kDeleted);
    EXPECT_EQ(db.Slot(0, 0).entryName, "TV off");
    EXPECT_EQ(triggers.Of("TV", "Power"), EntryTrigger::kLong);
    EXPECT_EQ(Listed(db), (std::vector<std::string>{"Radio/Radio scan/hold", "TV/TV input/double"}));

    // Without a further Entry, the deleted Entry's trigger line goes with it.
    DeleteEntry(db, 0, 0, &triggers);
    EXPECT_EQ(db.Slot(0, 0).entryName, "TV input");
    EXPECT_EQ(triggers.Of("TV", "Power"), EntryTrigger::kDouble);
    DeleteEntry(db, 0, 0, &triggers);
    EXPECT_EQ(db.Slot(0, 0).entryInUse, 0);
    EXPECT_EQ(triggers.Of("TV", "Power"), EntryTrigger::kPress);
    EXPECT_EQ(triggers.size(), 0u);

    db.moreEntries.Put(EntryTrigger::kLong, EntryOn("TV", "Vol+", "TV mute"));
    db.RemoveGroup(1);
    EXPECT_EQ(Listed(db), (std::vector<std::string>{"TV/TV mute/long"}));

    db.moreEntries.Put(EntryTrigger::kHold, EntryOn("TV", "Vol+", "TV ramp"));
    db.DeleteKey(1);
    EXPECT_TRUE(db.moreEntries.empty());

    // Keys replaced by an import: Power stays, so its further Entry does.
    db.SetSlot(0, 0, EntryOn("TV", "Power", "TV on"));
    db.moreEntries.Put(EntryTrigger::kLong, EntryOn("TV", "Power", "TV off"));
    db.moreEntries.Put(EntryTrigger::kLong, EntryOn("TV", "Gone", "TV ghost"));
    db.ReplaceKeysKeepingSlots({{"Mute", {560}}, {"Power", {561}}});
    EXPECT_EQ(Listed(db), (std::vector<std::string>{"TV/TV off/long"}));
    EXPECT_EQ(db.Slot(0, 1).entryName, "TV on");
}

}  // namespace
}  // namespace zembrix::model
