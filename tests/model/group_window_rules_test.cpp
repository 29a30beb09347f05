#include "model/group_window_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_folder.h"

namespace zembrix::model {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zembrix::testing::TempFolder;

GroupWindowRules ParseClean(const std::string& text) {
    std::vector<std::string> problems;
    GroupWindowRules rules = GroupWindowRules::Parse(text, problems);
    EXPECT_THAT(problems, IsEmpty());
    return rules;
}

TEST(GroupWindowRulesTest, RulesComeBackFromTheirTextWhateverTheirFieldsHold) {
    const std::vector<GroupWindowRule> table = {
        {"Video", "mpv", ""},
        {"Reading", "", "Chapter 2 — Evince"},
        {"Both", "org.kde.okular", "Manual.pdf"},
        {"Tab\tand\\slash", "a\tb", "line\nbreak\r"},
        {"Ärger", "Ünïcode", "\\t is not a tab"},
    };
    GroupWindowRules rules;
    for (const GroupWindowRule& rule : table) EXPECT_TRUE(rules.Set(rule));
    const std::string text = rules.Text();
    // One line per rule after the comment lines, CR LF ended.
    EXPECT_THAT(text, HasSubstr("\r\nVideo\tmpv\t\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nTab\\tand\\\\slash\ta\\tb\tline\\nbreak\\r\r\n"));
    const GroupWindowRules read = ParseClean(text);
    EXPECT_EQ(read.rules(), table);
    EXPECT_THAT(read.keptLines(), IsEmpty());
    // Read and written again: the same text, the comment not doubled.
    EXPECT_EQ(read.Text(), text);
    // Lines ended by LF alone (edited by hand) read the same.
    std::string lf = text;
    std::erase(lf, '\r');
    EXPECT_EQ(ParseClean(lf).rules(), table);
}

TEST(GroupWindowRulesTest, DamagedLinesAreReportedKeptAndWrittenBackAfterChanges) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"Video\tmpv", "2 fields instead of 3"},
        {"Video\tmpv\tFilm\textra", "4 fields instead of 3"},
        {"\tmpv\t", "no Group name"},
        {"Empty\t\t", "neither a class nor a title"},
        {"Escape\tmp\\x\t", "a backslash not followed by"},
        {"Good\tclass\t", "a second rule for Group Good"},
    };
    std::string text = "Good\tfirst\t\r\n# my own note\r\n";
    for (const Case& c : cases) text += std::string(c.line) + "\r\n";
    std::vector<std::string> problems;
    GroupWindowRules rules = GroupWindowRules::Parse(text, problems);
    EXPECT_EQ(rules.rules(), (std::vector<GroupWindowRule>{{"Good", "first", ""}}));
    ASSERT_EQ(problems.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_THAT(problems[i], HasSubstr("line " + std::to_string(i + 3) + " ("));
        EXPECT_THAT(problems[i], HasSubstr(cases[i].reason));
    }

    // A change and a save keep every line that was not understood, and the user's comment.
    rules.Set({"Video", "mpv", ""});
    std::vector<std::string> again;
    const GroupWindowRules reread = GroupWindowRules::Parse(rules.Text(), again);
    EXPECT_EQ(again.size(), std::size(cases));
    EXPECT_EQ(reread.rules(), (std::vector<GroupWindowRule>{{"Good", "first", ""}, {"Video", "mpv", ""}}));
    EXPECT_EQ(reread.keptLines().front(), "# my own note");
    for (const Case& c : cases) EXPECT_THAT(reread.Text(), HasSubstr(std::string("\r\n") + c.line + "\r\n"));
}

TEST(GroupWindowRulesTest, SetReplacesClearsAndRenamesFollowTheGroup) {
    GroupWindowRules rules;
    EXPECT_TRUE(rules.Set({"Video", "mpv", ""}));
    EXPECT_FALSE(rules.Set({"Video", "mpv", ""}));
    EXPECT_TRUE(rules.Set({"Video", "vlc", "Film"}));
    EXPECT_TRUE(rules.Set({"Reading", "evince", ""}));
    EXPECT_EQ(*rules.Find("Video"), (GroupWindowRule{"Video", "vlc", "Film"}));
    EXPECT_EQ(rules.Find("video"), nullptr);  // Group names are exact

    // Neither class nor title: no rule.
    EXPECT_TRUE(rules.Set({"Reading", "", ""}));
    EXPECT_EQ(rules.Find("Reading"), nullptr);
    EXPECT_FALSE(rules.Clear("Reading"));

    // A renamed Group takes its rule along, over a rule the new name had.
    rules.Set({"Films", "old", ""});
    EXPECT_TRUE(rules.RenameGroup("Video", "Films"));
    EXPECT_EQ(rules.rules(), (std::vector<GroupWindowRule>{{"Films", "vlc", "Film"}}));
    EXPECT_FALSE(rules.RenameGroup("Nothing", "Else"));
    EXPECT_EQ(DescribeRuleWindow({"Films", "vlc", "Film"}), "class vlc, title Film");
    EXPECT_EQ(DescribeRuleWindow({"Films", "", "Film"}), "title Film");
}

TEST(GroupWindowRulesTest, FilesMissingDamagedOrUnreadableLoseNothing) {
    TempFolder folder;
    const std::string path = folder.File(kGroupWindowsFileName);
    RecordingMessageSink sink;

    // Missing: no rules, and no message; the first save makes the file.
    LoadedGroupWindowRules loaded = LoadGroupWindowRules(path, sink);
    EXPECT_TRUE(loaded.writable);
    EXPECT_THAT(loaded.rules.rules(), IsEmpty());
    EXPECT_THAT(sink.texts(), IsEmpty());
    loaded.rules.Set({"Video", "mpv", ""});
    ASSERT_TRUE(SaveGroupWindowRules(path, loaded, sink));

    // Damaged lines: one message naming them; they survive the next save.
    folder.Write(kGroupWindowsFileName, folder.Read(kGroupWindowsFileName) + "Video\r\nbroken\\\r\n");
    loaded = LoadGroupWindowRules(path, sink);
    ASSERT_THAT(sink.texts(), ElementsAre(HasSubstr("line 4 (1 fields instead of 3), line 5 (a backslash")));
    EXPECT_THAT(sink.texts()[0], HasSubstr("are not understood; they are kept as they are and not applied"));
    loaded.rules.Clear("Video");
    ASSERT_TRUE(SaveGroupWindowRules(path, loaded, sink));
    EXPECT_THAT(folder.Read(kGroupWindowsFileName), HasSubstr("\r\nVideo\r\nbroken\\\r\n"));
    EXPECT_EQ(LoadGroupWindowRules(path, sink).rules.Find("Video"), nullptr);

    // A file that cannot be read is never written over.
    if (::geteuid() != 0) {
        ::chmod(path.c_str(), 0);
        sink.Clear();
        loaded = LoadGroupWindowRules(path, sink);
        EXPECT_FALSE(loaded.writable);
        EXPECT_THAT(sink.texts(), ElementsAre(HasSubstr("Unable to read")));
        EXPECT_FALSE(SaveGroupWindowRules(path, loaded, sink));
        ::chmod(path.c_str(), 0600);
    }
    const std::string folderPath = folder.File("folder");
    std::filesystem::create_directory(folderPath);
    sink.Clear();
    loaded = LoadGroupWindowRules(folderPath, sink);
    EXPECT_FALSE(loaded.writable);
    EXPECT_FALSE(SaveGroupWindowRules(folderPath, loaded, sink));
    EXPECT_TRUE(std::filesystem::is_directory(folderPath));
    EXPECT_THAT(sink.texts().back(), HasSubstr("could not be read"));
}

}  // namespace
}  // namespace zembrix::model
