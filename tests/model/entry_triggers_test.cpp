#include "model/entry_triggers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/atomic_file.h"
#include "temp_folder.h"

namespace zembrix::model {
namespace {

TEST(EntryTriggersTest, ReadsTriggersAndTimesAndKeepsWhatItDoesNotUnderstand) {
    const std::string text =
        "# my own note\r\n"
        "Video\tVol+\thold\r\n"
        "Video\tInfo\tlong\r\n"
        "Tab\\tbed\tMute\tdouble\r\n"
        "time\tlong\t800\r\n"
        "Video\tPower\tsometimes\r\n"
        "Video\tPower\r\n"
        "time\tlong\t0\r\n"
        "Video\tVol+\tlong\r\n";
    std::vector<std::string> problems;
    const EntryTriggers triggers = EntryTriggers::Parse(text, problems);
    EXPECT_EQ(triggers.Of("Video", "Vol+"), EntryTrigger::kHold);
    EXPECT_EQ(triggers.Of("Video", "Info"), EntryTrigger::kLong);
    EXPECT_EQ(triggers.Of("Tab\tbed", "Mute"), EntryTrigger::kDouble);
    EXPECT_EQ(triggers.Of("Video", "Power"), EntryTrigger::kPress);
    EXPECT_EQ(triggers.Of("Audio", "Vol+"), EntryTrigger::kPress);
    EXPECT_EQ(triggers.times().longMs, 800);
    EXPECT_EQ(triggers.times().doubleMs, 300);
    EXPECT_EQ(problems, (std::vector<std::string>{"line 6 (no trigger called sometimes)",
                                                  "line 7 (2 fields instead of 3)",
                                                  "line 8 (a time that is not 1 to 60000 milliseconds)",
                                                  "line 9 (a second trigger for one Entry)"}));
    // Written back and read again: the same triggers and times, the kept lines as they were.
    std::vector<std::string> again;
    const EntryTriggers reread = EntryTriggers::Parse(triggers.Text(), again);
    EXPECT_EQ(reread.Text(), triggers.Text());
    EXPECT_EQ(again.size(), 4u);
    for (const char* kept : {"# my own note", "Video\tPower\tsometimes", "time\tlong\t0"})
        EXPECT_NE(triggers.Text().find(std::string(kept) + "\r\n"), std::string::npos) << kept;
}

TEST(EntryTriggersTest, SetChangesOnlyWhatDiffersAndPressRemovesTheLine) {
    EntryTriggers triggers;
    EXPECT_TRUE(triggers.Set("TV", "Vol+", EntryTrigger::kHold));
    EXPECT_FALSE(triggers.Set("TV", "Vol+", EntryTrigger::kHold));
    EXPECT_TRUE(triggers.Set("TV", "Vol+", EntryTrigger::kPress));
    EXPECT_FALSE(triggers.Set("TV", "Vol+", EntryTrigger::kPress));
    EXPECT_EQ(triggers.size(), 0u);
}

TEST(EntryTriggersTest, AFileThatCannotBeReadIsToldAndNeverReplaced) {
    zembrix::testing::TempFolder folder;
    const std::string path = folder.path() + "/EntryTriggers.txt";
    RecordingMessageSink sink;
    EntryTriggers triggers;
    EXPECT_TRUE(LoadEntryTriggers(path, triggers, sink));  // missing: none
    EXPECT_TRUE(sink.texts().empty());
    triggers.Set("TV", "Info", EntryTrigger::kLong);
    ASSERT_TRUE(SaveEntryTriggers(path, triggers, sink));
    EntryTriggers loaded;
    EXPECT_TRUE(LoadEntryTriggers(path, loaded, sink));
    EXPECT_EQ(loaded.Of("TV", "Info"), EntryTrigger::kLong);

    const std::string folderPath = folder.path() + "/folder";
    ASSERT_TRUE(std::filesystem::create_directory(folderPath));
    EXPECT_FALSE(LoadEntryTriggers(folderPath, loaded, sink));
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_FALSE(SaveEntryTriggers(folderPath, loaded, sink));
    EXPECT_EQ(sink.texts().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(folderPath));
}

}  // namespace
}  // namespace zembrix::model
