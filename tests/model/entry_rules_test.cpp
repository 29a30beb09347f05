/*
 * Tests the rules for deleting an Entry from a KeyDatabase. A Group goes with its last used slot
 * unless a PortAssignment keeps one in use, the Groups after it move down one index, and the
 * active index follows. Clearing every slot's use flags is also checked, along with what that
 * means for RemoveGroupIfEmpty. Each case fills a fresh database, so no case sees another's
 * changes.
 */
#include "model/entry_rules.h"

#include <gtest/gtest.h>

namespace zembrix::model {
namespace {

// A used slot where only the Group and Entry names vary; the key and command are the same for all.
EntrySlot Entry(const std::string& group, const std::string& name) {
    EntrySlot slot;
    slot.groupName = group;
    slot.entryName = name;
    slot.keyName = "Power";
    slot.commandText = "Ctrl + A";
    slot.entryInUse = 1;
    return slot;
}

// Groups "Living room" (Entries on slots 0 and 1), "Bedroom" (an Entry on slot 0, a PortAssignment
// on slot 5 when asked), "Kitchen" (one Entry); "Kitchen" is active.
void Fill(KeyDatabase& db, bool bedroomPort) {
    for (const char* name : {"Living room", "Bedroom", "Kitchen"}) db.AddGroup(name);
    db.SetSlot(0, 0, Entry("Living room", "Light"));
    db.SetSlot(0, 1, Entry("Living room", "Music"));
    db.SetSlot(1, 0, Entry("Bedroom", "Lamp"));
    if (bedroomPort) {
        EntrySlot port;
        port.groupName = "Bedroom";
        port.portAssigned = 1;
        port.portData = 0x0A;
        db.SetSlot(1, 5, port);
    }
    db.SetSlot(2, 3, Entry("Kitchen", "Radio"));
    db.SetActiveGroup(2);
}

// Kitchen (2) is active. Removing Bedroom (1) moves Kitchen to 1 and it stays active. Removing
// Kitchen itself makes Group 0 active.
TEST(EntryRulesTest, DeleteEntryRemovesAGroupOnlyWithItsLastUsedSlot) {
    struct Case {
        const char* name;
        bool bedroomPort;
        int group, slot;
        DeleteEntryOutcome outcome;
        std::vector<std::string> groups;
        int activeGroup;
    };
    const Case cases[] = {
        {"one of two Entries",
         false,
         0,
         1,
         DeleteEntryOutcome::kDeleted,
         {"Living room", "Bedroom", "Kitchen"},
         2},
        {"last Entry: the Group goes, later ones move down",
         false,
         1,
         0,
         DeleteEntryOutcome::kDeletedWithGroup,
         {"Living room", "Kitchen"},
         1},
        {"last Entry beside a PortAssignment: the Group stays",
         true,
         1,
         0,
         DeleteEntryOutcome::kDeleted,
         {"Living room", "Bedroom", "Kitchen"},
         2},
        {"the active Group's last Entry: the first Group is active",
         false,
         2,
         3,
         DeleteEntryOutcome::kDeletedWithGroup,
         {"Living room", "Bedroom"},
         0},
        {"an empty slot",
         false,
         0,
         7,
         DeleteEntryOutcome::kNoEntry,
         {"Living room", "Bedroom", "Kitchen"},
         2},
        {"a PortAssignment is no Entry",
         true,
         1,
         5,
         DeleteEntryOutcome::kNoEntry,
         {"Living room", "Bedroom", "Kitchen"},
         2},
        {"a Group that does not exist",
         false,
         5,
         0,
         DeleteEntryOutcome::kNoEntry,
         {"Living room", "Bedroom", "Kitchen"},
         2},
    };
    for (const Case& c : cases) {
        KeyDatabase db;
        Fill(db, c.bedroomPort);
        // An empty slot, a slot holding only a port, and a Group index past the three that exist
        // all give kNoEntry and change nothing.
        EXPECT_EQ(DeleteEntry(db, c.group, c.slot), c.outcome) << c.name;
        EXPECT_EQ(db.groupNames(), c.groups) << c.name;
        EXPECT_EQ(db.activeGroup(), c.activeGroup) << c.name;
    }
    // The PortAssignment stays on its slot when the Entry beside it goes.
    KeyDatabase db;
    Fill(db, true);
    DeleteEntry(db, 1, 0);
    EXPECT_EQ(db.Slot(1, 5).portAssigned, 1);
    EXPECT_EQ(db.Slot(1, 5).portData, 0x0A);
    EXPECT_FALSE(db.Slot(1, 0).IsUsed());
}

// After the flags are cleared, Group 0 counts as empty and can be removed. Index 7 is past the
// three Groups, so nothing is removed there.
TEST(EntryRulesTest, ClearSlotFlagsLeavesNothingInUse) {
    KeyDatabase db;
    Fill(db, true);
    ClearSlotFlags(db);
    for (int g = 0; g < kGroupCount; ++g)
        for (int k = 0; k < kSlotsPerGroup; ++k) EXPECT_FALSE(db.Slot(g, k).IsUsed()) << g << "," << k;
    // Only the flags: the names stay for the load that follows to overwrite.
    EXPECT_EQ(db.Slot(0, 0).entryName, "Light");
    EXPECT_FALSE(RemoveGroupIfEmpty(db, 7));
    EXPECT_TRUE(RemoveGroupIfEmpty(db, 0));
}

}  // namespace
}  // namespace zembrix::model
