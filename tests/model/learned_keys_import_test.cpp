#include "model/learned_keys_import.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace zembrix::model {
namespace {

// Keys Red and Green; "Home" runs TV on Red and has a port byte on Green.
void Fill(KeyDatabase& db) {
    db.AppendKey("Red", {1, 2});
    db.AppendKey("Green", {4, 5});
    db.AddGroup("Home");
    EntrySlot tv;
    tv.groupName = "Home";
    tv.keyName = "Red";
    tv.entryName = "TV";
    tv.entryInUse = 1;
    db.SetSlot(0, 0, tv);
    db.EditSlot(0, 1, [](EntrySlot& slot) {
        slot.groupName = "Home";
        slot.keyName = "Green";
        slot.portData = 0x0F;
        slot.portAssigned = 1;
    });
    db.databaseModified = false;
}

TEST(LearnedKeysImportTest, EachOutcomeAsksAndTellsWhatItShould) {
    const std::string kQuestion =
        "Importing replaces the 2 learned keys with the 2 keys of tv.dat.\n"
        "1 Entry and 0 port rows stay on their keys (found by name); 0 Entries and 1 port row are on keys "
        "the file does not have and will be removed.\n\nDo you want to continue the import ?";
    struct Case {
        const char* name;
        bool learned;  // the database holds Fill's keys and slots
        const char* file;
        MessageAnswer answer;
        ImportKeysOutcome outcome;
        std::vector<std::string> asked;
        std::optional<std::string> removed;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"an unreadable file",
         true,
         "gone.dat",
         MessageAnswer::kYes,
         ImportKeysOutcome::kUnreadable,
         {"Unable to read <gone.dat>"},
         std::nullopt,
         {"Red", "Green"}},
        {"the user keeps the learned keys",
         true,
         "tv.dat",
         MessageAnswer::kNo,
         ImportKeysOutcome::kDeclined,
         {kQuestion},
         std::nullopt,
         {"Red", "Green"}},
        {"imported: the Entry stays by name, the port row goes",
         true,
         "tv.dat",
         MessageAnswer::kYes,
         ImportKeysOutcome::kImported,
         {kQuestion},
         "Removed with their keys, which tv.dat does not have:\n    Home: port row (key Green)",
         {"Zed", "Red"}},
        {"nothing to lose: no question",
         false,
         "tv.dat",
         MessageAnswer::kNo,
         ImportKeysOutcome::kImported,
         {},
         std::nullopt,
         {"Zed", "Red"}},
    };
    testing::TempFolder folder;
    folder.Write("tv.dat", "REMOTE_BEGINS\nKEY_NAME Zed\n10 20 \nKEY_NAME Red\n30 \nREMOTE_ENDS\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDatabase db;
        if (c.learned) Fill(db);
        RecordingMessageSink sink(c.answer);
        const std::string path = folder.File(c.file);
        const ImportKeysResult result = ImportLearnedKeys(db, path, sink);
        EXPECT_EQ(result.outcome, c.outcome);
        std::vector<std::string> asked = c.asked;
        for (std::string& text : asked)
            if (text == "Unable to read <gone.dat>") text = "Unable to read " + path;
        EXPECT_EQ(sink.texts(), asked);
        EXPECT_EQ(result.removedMessage, c.removed);
        EXPECT_EQ(db.keyNames(), c.keys);
        EXPECT_EQ(db.databaseModified, result.imported());
        if (c.learned && result.imported()) {
            EXPECT_EQ(db.Slot(0, 1).entryName, "TV");  // on Red's new place
            EXPECT_FALSE(db.Slot(0, 0).IsUsed());
        }
    }
}

}  // namespace
}  // namespace zembrix::model
