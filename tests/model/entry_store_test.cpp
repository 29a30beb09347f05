/*
 * Tests StoreEntry, which checks an EntryDraft, may ask through a message sink whether to replace
 * an Entry of the same name, and writes the Entry into the slot of its key in a KeyDatabase,
 * adding or removing Groups on the way. Each case starts from the database Fill makes and records
 * the messages and answers with a RecordingMessageSink. It then compares the used slots through
 * Layout and the modified flag. The last test adds triggers: a key may hold further Entries, one
 * per trigger, kept in moreEntries, while EntryTriggers holds the trigger line of each slot.
 */
#include "model/entry_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zembrix::model {
namespace {

EntrySlot Entry(const std::string& group, const std::string& name, const std::string& key) {
    EntrySlot slot;
    slot.groupName = group;
    slot.entryName = name;
    slot.keyName = key;
    slot.commandText = "Ctrl + A";
    slot.entryInUse = 1;
    return slot;
}

// Keys Power, Mute, Up; "Living room" runs Light on Power and Music on Mute; "Bedroom" runs Lamp on
// Power and has a port byte on Up; "Kitchen" runs Radio on Mute. Bedroom is active.
void Fill(KeyDatabase& db) {
    // Keys are indexed in the order appended (Power 0, Mute 1, Up 2). A slot's index is the index
    // of its key, so the draft key numbers below pick these keys.
    for (const char* key : {"Power", "Mute", "Up"}) db.AppendKey(key, {900, 450, 560});
    for (const char* name : {"Living room", "Bedroom", "Kitchen"}) db.AddGroup(name);
    db.SetSlot(0, 0, Entry("Living room", "Light", "Power"));
    db.SetSlot(0, 1, Entry("Living room", "Music", "Mute"));
    db.SetSlot(1, 0, Entry("Bedroom", "Lamp", "Power"));
    EntrySlot port;
    port.groupName = "Bedroom";
    port.keyName = "Up";
    port.portData = 0x0A;
    port.portAssigned = 1;
    db.SetSlot(1, 2, port);
    db.SetSlot(2, 1, Entry("Kitchen", "Radio", "Mute"));
    db.SetActiveGroup(1);
    // Cleared so that the final check of each case sees only what StoreEntry itself changed.
    db.databaseModified = false;
}

// Every used slot as "Group/Entry@key", a port byte as "Group/port@key", Group by Group.
std::vector<std::string> Layout(const KeyDatabase& db) {
    std::vector<std::string> layout;
    for (int g = 0; g < db.groupCount(); ++g) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const EntrySlot& slot = db.Slot(g, k);
            const std::string at = "@" + std::to_string(k);
            // An Entry and a port on the same slot give two lines, Entry first.
            if (slot.entryInUse == 1) layout.push_back(db.groupNames()[g] + "/" + slot.entryName + at);
            if (slot.portAssigned == 1) layout.push_back(db.groupNames()[g] + "/port" + at);
        }
    }
    return layout;
}

// Layout of Fill's database: what every refused case must leave.
const std::vector<std::string> kFilled = {"Living room/Light@0", "Living room/Music@1", "Bedroom/Lamp@0",
                                          "Bedroom/port@2", "Kitchen/Radio@1"};

EntryDraft Draft(const std::string& group, const std::string& entry, int key) {
    // Gives the draft a command and key codes, so the checks on the action pass unless a case
    // changes them.
    EntryDraft draft{group, entry, key, "", {}};
    draft.action.commandText = "Alt + F4";
    draft.action.keyCodes = {18, 115, 0, 0, 0};
    return draft;
}

TEST(EntryStoreTest, StoresReplacesOrRefusesWithTheMessageOfEachOutcome) {
    struct Case {
        const char* name;
        EntryDraft draft;
        std::optional<SlotPlace> replacing;
        MessageAnswer answer;  // to the replace question
        StoreEntryOutcome outcome;
        std::vector<std::string> messages;
        std::vector<std::string> layout;  // kFilled when empty
    };
    auto withAction = [](EntryDraft draft, const std::function<void(EntrySlot&)>& change) {
        change(draft.action);
        return draft;
    };
    const Case cases[] = {
        {"a new Entry on a free key of a Group",
         Draft(" Living room ", " Fan ", 2),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Music@1", "Living room/Fan@2", "Bedroom/Lamp@0",
          "Bedroom/port@2", "Kitchen/Radio@1"}},
        {"a new Group comes with its first Entry",
         Draft("Garage", "Door", 0),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Music@1", "Bedroom/Lamp@0", "Bedroom/port@2", "Kitchen/Radio@1",
          "Garage/Door@0"}},
        {"beside a port byte, which stays",
         Draft("Bedroom", "Fan", 2),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Music@1", "Bedroom/Lamp@0", "Bedroom/Fan@2", "Bedroom/port@2",
          "Kitchen/Radio@1"}},
        {"Add on an Entry's name, replaced once the user says so",
         Draft("Living room", "Light", 2),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {"Entry \"Light\" already exists in group \"Living room\". Do you want to replace it ?"},
         {"Living room/Music@1", "Living room/Light@2", "Bedroom/Lamp@0", "Bedroom/port@2",
          "Kitchen/Radio@1"}},
        {"Add on an Entry's name, kept when the user says no",
         Draft("Living room", "Light", 2),
         {},
         MessageAnswer::kNo,
         StoreEntryOutcome::kReplaceDeclined,
         {"Entry \"Light\" already exists in group \"Living room\". Do you want to replace it ?"},
         {}},
        {"Update renames an Entry and moves it to another key",
         Draft("Living room", "Tune", 2),
         SlotPlace{0, 1},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Tune@2", "Bedroom/Lamp@0", "Bedroom/port@2",
          "Kitchen/Radio@1"}},
        {"Update moves a Group's last Entry away: the Group goes",
         Draft("Living room", "Radio", 2),
         SlotPlace{2, 1},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Music@1", "Living room/Radio@2", "Bedroom/Lamp@0",
          "Bedroom/port@2"}},
        {"Update moves a last Entry beside a port byte: the Group stays",
         Draft("Kitchen", "Lamp", 0),
         SlotPlace{1, 0},
         MessageAnswer::kYes,
         StoreEntryOutcome::kStored,
         {},
         {"Living room/Light@0", "Living room/Music@1", "Bedroom/port@2", "Kitchen/Lamp@0",
          "Kitchen/Radio@1"}},
        {"Update never overwrites another Entry",
         Draft("Living room", "Light", 1),
         SlotPlace{0, 1},
         MessageAnswer::kYes,
         StoreEntryOutcome::kEntryExists,
         {"Entry \"Light\" already exists in group \"Living room\""},
         {}},
        {"a key that runs another Entry of the Group",
         Draft("Living room", "Fan", 0),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kKeyAlreadyAssociated,
         {"Key \"Power\" already associated with Living room->Light"},
         {}},
        {"a blank Group name",
         Draft("   ", "Fan", 2),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kGroupNameEmpty,
         {kGroupNameEmptyMessage},
         {}},
        {"a blank Entry name",
         Draft("Bedroom", " ", 2),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kEntryNameEmpty,
         {kEntryNameEmptyMessage},
         {}},
        {"no key",
         Draft("Bedroom", "Fan", -1),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kNoKeySelected,
         {kNoKeySelectedMessage},
         {}},
        {"no command",
         withAction(Draft("Bedroom", "Fan", 2), [](EntrySlot& a) { a.commandText.clear(); }),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kCommandEmpty,
         {kCommandEmptyMessage},
         {}},
        {"a launch without an application",
         withAction(Draft("Bedroom", "Fan", 2), [](EntrySlot& a) { a.actionKind = kLaunchApplication; }),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kNoApplication,
         {kNoApplicationMessage},
         {}},
        {"a target window without title or class",
         withAction(Draft("Bedroom", "Fan", 2), [](EntrySlot& a) { a.actionKind = kTargetWindow; }),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kNoWindowSettings,
         {kNoWindowSettingsMessage},
         {}},
        {"a key past the 100th",
         Draft("Bedroom", "Fan", kSlotsPerGroup),
         {},
         MessageAnswer::kYes,
         StoreEntryOutcome::kKeyHasNoSlot,
         {kKeyHasNoEntrySlotMessage},
         {}},
    };
    // Every case gets a fresh database and sink. An empty expected layout stands for kFilled, that
    // is, nothing changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDatabase db;
        Fill(db);
        RecordingMessageSink sink(c.answer);
        const StoreEntryResult result = StoreEntry(db, c.draft, c.replacing, sink);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(sink.texts(), c.messages);
        EXPECT_EQ(Layout(db), c.layout.empty() ? kFilled : c.layout);
        // The database counts as modified exactly when an Entry was stored.
        EXPECT_EQ(db.databaseModified, result.stored());
    }
}

// The slot gets the draft's whole action with the names filled in: keyName from key index 2
// ("Up"), and the port flag and byte that Fill put on (1,2) are kept.
TEST(EntryStoreTest, AStoredEntryCarriesTheEditorsActionAndTheSlotsNames) {
    KeyDatabase db;
    Fill(db);
    RecordingMessageSink sink;
    EntryDraft draft = Draft("Bedroom", "Fan", 2);
    draft.action.actionKind = kTargetWindow;
    draft.action.windowClass = "xterm";
    draft.action.matchByClass = 1;
    draft.action.repeatDelayEnabled = 1;
    const StoreEntryResult result = StoreEntry(db, draft, std::nullopt, sink);
    ASSERT_TRUE(result.stored());
    EntrySlot expected = draft.action;
    expected.groupName = "Bedroom";
    expected.entryName = "Fan";
    expected.keyName = "Up";
    expected.entryInUse = 1;
    expected.portAssigned = 1;
    expected.portData = 0x0A;
    EXPECT_EQ(db.Slot(1, 2), expected);
    EXPECT_EQ(result.groupName, "Bedroom");
    EXPECT_EQ(result.entryName, "Fan");
    EXPECT_FALSE(result.replaced);
}

TEST(EntryStoreTest, ReplacingTellsWhatWasReplaced) {
    KeyDatabase db;
    Fill(db);
    RecordingMessageSink sink;
    const StoreEntryResult result = StoreEntry(db, Draft("Living room", "Tune", 2), SlotPlace{0, 1}, sink);
    ASSERT_TRUE(result.stored());
    // The replaced place and names are those from before the store: slot (0,1) held "Music",
    // renamed here to "Tune".
    EXPECT_EQ(result.replaced, (SlotPlace{0, 1}));
    EXPECT_EQ(result.replacedGroupName, "Living room");
    EXPECT_EQ(result.replacedEntryName, "Music");
}

// On an empty table the first Group becomes active (0). On a table of kGroupCount Groups, a draft
// naming a new Group is refused both as an add and as an update of G3's Entry. The update must not
// free (3,0) first, so G3 keeps its Entry. The sink is shared, so it holds both messages.
TEST(EntryStoreTest, TheFirstGroupBecomesActiveAndAFullTableTakesNoNewGroup) {
    KeyDatabase empty;
    empty.AppendKey("Power", {900, 450});
    RecordingMessageSink sink;
    ASSERT_TRUE(StoreEntry(empty, Draft("Den", "Tv", 0), std::nullopt, sink).stored());
    EXPECT_EQ(empty.activeGroup(), 0);
    EXPECT_EQ(empty.groupNames(), std::vector<std::string>{"Den"});

    KeyDatabase full;
    full.AppendKey("Power", {900, 450});
    for (int g = 0; g < kGroupCount; ++g) {
        const std::string name = "G" + std::to_string(g);
        full.AddGroup(name);
        full.SetSlot(g, 0, Entry(name, "E", "Power"));
    }
    // Replacing an Entry into a new Group on a full table loses nothing either.
    for (const std::optional<SlotPlace>& replacing :
         {std::optional<SlotPlace>(), std::optional(SlotPlace{3, 0})}) {
        const StoreEntryResult result = StoreEntry(full, Draft("One more", "E", 0), replacing, sink);
        EXPECT_EQ(result.outcome, StoreEntryOutcome::kTooManyGroups);
        EXPECT_EQ(full.groupCount(), kGroupCount);
        EXPECT_EQ(full.Slot(3, 0).entryInUse, 1);
    }
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{kMaxGroupsMessage, kMaxGroupsMessage}));
}

// A name typed in UTF-8 ("Caf\xC3\xA9") must find the Group stored in Windows-1252. It stays one
// Group, and the new slot and the result carry the stored spelling.
TEST(EntryStoreTest, ATypedNameFindsTheLegacyGroupAndEntryItIsShownAs) {
    KeyDatabase db;
    db.AppendKey("Power", {900, 450});
    db.AppendKey("Mute", {900, 450});
    const std::string legacyGroup = "Caf\xE9";  // Windows-1252
    db.AddGroup(legacyGroup);
    db.SetSlot(0, 0, Entry(legacyGroup, "Lamp", "Power"));
    RecordingMessageSink sink;
    const StoreEntryResult result = StoreEntry(db, Draft("Caf\xC3\xA9", "Fan", 1), std::nullopt, sink);
    ASSERT_TRUE(result.stored());
    EXPECT_EQ(db.groupCount(), 1);
    EXPECT_EQ(result.groupName, legacyGroup);
    EXPECT_EQ(db.Slot(0, 1).groupName, legacyGroup);
}

}  // namespace
}  // namespace zembrix::model

namespace zembrix::model {
namespace {

// The Layout with every further Entry as "Group/Entry@key:trigger".
std::vector<std::string> LayoutWithMore(const KeyDatabase& db) {
    // Further Entries follow the slot lines. The number after "@" is the position of the Entry's
    // key name in keyNames.
    std::vector<std::string> layout = Layout(db);
    for (const MoreEntry& more : db.moreEntries.All()) {
        const auto key = std::find(db.keyNames().begin(), db.keyNames().end(), more.entry.keyName);
        layout.push_back(more.entry.groupName + "/" + more.entry.entryName + "@" +
                         std::to_string(key - db.keyNames().begin()) + ":" + EntryTriggerName(more.trigger));
    }
    return layout;
}

EntryDraft DraftOn(const std::string& entry, int key, EntryTrigger trigger) {
    EntryDraft draft = Draft("Living room", entry, key);
    draft.trigger = trigger;
    return draft;
}

// A key that runs an Entry of the Group takes another one for each other trigger, once each; the
// Entry in its slot keeps its trigger line, and when it moves off the button the next Entry of the
// button takes the slot with its own trigger.
TEST(EntryStoreTest, AKeyTakesOneEntryPerTrigger) {
    KeyDatabase db;
    Fill(db);
    RecordingMessageSink sink;
    EntryTriggers triggers;
    // Clears the sink for each call, so texts() holds only that call's messages. Passing &triggers
    // turns triggers on; without it, StoreEntry works as in the tests above.
    auto store = [&](const EntryDraft& draft, std::optional<SlotPlace> replacing = std::nullopt) {
        sink.Clear();
        return StoreEntry(db, draft, replacing, sink, &triggers);
    };
    std::vector<std::string> layout = kFilled;

    // Light runs on Power's press: a long press of Power takes Off.
    StoreEntryResult result = store(DraftOn("Off", 0, EntryTrigger::kLong));
    ASSERT_TRUE(result.stored());
    // The key's slot is taken by Light, so Off becomes a further Entry. Power's slot keeps its
    // press line, hence triggersChanged stays false, and the further Entry carries no port flag.
    EXPECT_EQ(result.moreTrigger, EntryTrigger::kLong);
    EXPECT_FALSE(result.triggersChanged);
    EXPECT_EQ(triggers.Of("Living room", "Power"), EntryTrigger::kPress);
    layout.push_back("Living room/Off@0:long");
    EXPECT_EQ(LayoutWithMore(db), layout);
    EXPECT_EQ(db.moreEntries.Find("Living room", "Power", EntryTrigger::kLong)->portAssigned, 0);

    // The same trigger twice is refused, whichever Entry holds it; so is a name the Group has.
    struct Refusal {
        EntryDraft draft;
        StoreEntryOutcome outcome;
        std::string message;
    };
    const Refusal refusals[] = {
        {DraftOn("Again", 0, EntryTrigger::kPress), StoreEntryOutcome::kKeyAlreadyAssociated,
         "Key \"Power\" already associated with Living room->Light"},
        {DraftOn("Off again", 0, EntryTrigger::kLong), StoreEntryOutcome::kKeyAlreadyAssociated,
         "Key \"Power\" already associated with Living room->Off"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(store(refusal.draft).outcome, refusal.outcome);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{refusal.message});
    }
    // Update of Light onto the name of Off: the name is taken.
    EXPECT_EQ(store(DraftOn("Off", 0, EntryTrigger::kPress), SlotPlace{0, 0}).outcome,
              StoreEntryOutcome::kEntryExists);
    EXPECT_EQ(LayoutWithMore(db), layout);

    // Update moves Off to the double press; Light may not take that one then.
    ASSERT_TRUE(
        store(DraftOn("Off", 0, EntryTrigger::kDouble), SlotPlace{0, 0, EntryTrigger::kLong}).stored());
    layout.back() = "Living room/Off@0:double";
    EXPECT_EQ(LayoutWithMore(db), layout);
    EXPECT_EQ(store(DraftOn("Light", 0, EntryTrigger::kDouble), SlotPlace{0, 0}).outcome,
              StoreEntryOutcome::kKeyAlreadyAssociated);

    // Light moves to Up: Off takes Power's slot, with its trigger.
    result = store(DraftOn("Light", 2, EntryTrigger::kHold), SlotPlace{0, 0});
    ASSERT_TRUE(result.stored());
    EXPECT_TRUE(result.triggersChanged);
    EXPECT_EQ(LayoutWithMore(db),
              (std::vector<std::string>{"Living room/Off@0", "Living room/Music@1", "Living room/Light@2",
                                        "Bedroom/Lamp@0", "Bedroom/port@2", "Kitchen/Radio@1"}));
    EXPECT_EQ(triggers.Of("Living room", "Power"), EntryTrigger::kDouble);
    EXPECT_EQ(triggers.Of("Living room", "Up"), EntryTrigger::kHold);

    // Add on the name of a further Entry replaces it, once the user says so.
    ASSERT_TRUE(store(DraftOn("Dim", 2, EntryTrigger::kLong)).stored());
    // Power's slot now runs Off on double, so press is free. Storing Dim there replaces the Dim on
    // Up's long press, which leaves moreEntries.
    result = store(DraftOn("Dim", 0, EntryTrigger::kPress));
    ASSERT_TRUE(result.stored());
    EXPECT_EQ(result.replaced, (SlotPlace{0, 2, EntryTrigger::kLong}));
    EXPECT_EQ(db.moreEntries.Find("Living room", "Power", EntryTrigger::kPress)->entryName, "Dim");
    EXPECT_FALSE(db.moreEntries.Find("Living room", "Up", EntryTrigger::kLong));

    // Without triggers every Entry runs on a press: a second one of a key is refused as ever.
    sink.Clear();
    // Mute (key 1) already runs Music. Without triggers a second Entry on it is refused whatever
    // trigger the draft names.
    EXPECT_EQ(StoreEntry(db, DraftOn("Blink", 1, EntryTrigger::kLong), std::nullopt, sink).outcome,
              StoreEntryOutcome::kKeyAlreadyAssociated);
}

}  // namespace
}  // namespace zembrix::model
