/*
 * Tests the desktop autostart entry. DesktopExecValue turns a command into an Exec value,
 * DefaultPath chooses where the entry lives from a configuration folder and a home folder, and an
 * AutostartEntry writes or removes its file through SetEnabled, which returns nothing on success
 * or a message on failure. Enabled reads the state back from the file.
 */
#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../model/temp_folder.h"

namespace zembrix::platform {
namespace {

TEST(AutostartEntryTest, ExecValueQuotesWhatTheLauncherWouldSplitOrExpand) {
    struct Case {
        std::vector<std::string> command;
        std::string exec;
    };
    // Expectations are C++ literals. Plain words stay bare. A space, $, backquote, double quote or
    // backslash makes the word double-quoted, and inside the quotes each of the last four gets a
    // backslash that the file's string escaping then doubles, so $ is written \\$ and one
    // backslash becomes four. % is doubled even outside quotes, and an empty word becomes "".
    const Case cases[] = {
        {{"/usr/bin/zembrix", "--dir", "/home/ann/ir"}, "/usr/bin/zembrix --dir /home/ann/ir"},
        {{"/opt/z/zembrix", "--dir", "/home/ann/my remotes"},
         "/opt/z/zembrix --dir \"/home/ann/my remotes\""},
        {{"zembrix", "--dir", "/tmp/$HOME`x`\"q\""},
         "zembrix --dir \"/tmp/\\\\$HOME\\\\`x\\\\`\\\\\"q\\\\\"\""},
        {{"zembrix", "--dir", "/tmp/a\\b"}, "zembrix --dir \"/tmp/a\\\\\\\\b\""},
        {{"zembrix", "--dir", "/tmp/100%"}, "zembrix --dir /tmp/100%%"},
        {{"zembrix", "--dir", ""}, "zembrix --dir \"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecValue(c.command), c.exec) << c.command.back();
}

TEST(AutostartEntryTest, PathFollowsTheConfigurationFolderRules) {
    // An absolute configuration folder is used as given. An empty or relative one falls back to
    // .config under the home folder, and with neither folder known there is no path.
    EXPECT_EQ(AutostartEntry::DefaultPath("/cfg", "/home/ann"), "/cfg/autostart/zembrix.desktop");
    EXPECT_EQ(AutostartEntry::DefaultPath("", "/home/ann"), "/home/ann/.config/autostart/zembrix.desktop");
    EXPECT_EQ(AutostartEntry::DefaultPath("relative", "/home/ann"),
              "/home/ann/.config/autostart/zembrix.desktop");
    EXPECT_EQ(AutostartEntry::DefaultPath(nullptr, nullptr), std::nullopt);
}

TEST(AutostartEntryTest, SwitchingOnWritesAnEntryTheDesktopAcceptsAndOffRemovesIt) {
    zembrix::testing::TempFolder folder;
    const std::string path = folder.File("config/autostart/zembrix.desktop");
    const AutostartEntry entry(path, {"/opt/my apps/zembrix", "--dir", "/home/ann/\"IR\" $files 100%"});
    EXPECT_FALSE(entry.Enabled());

    // config/autostart does not exist yet inside the temporary folder.
    ASSERT_EQ(entry.SetEnabled(true), std::nullopt);  // the folders are made
    EXPECT_TRUE(entry.Enabled());
    EXPECT_EQ(folder.Read("config/autostart/zembrix.desktop"), entry.Contents());
    // The validator is run only where it is installed; exit status 0 means it accepted the file.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + path + "'").c_str()), 0) << entry.Contents();
    }

    ASSERT_EQ(entry.SetEnabled(false), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Switching off an entry that has no file is not a failure.
    EXPECT_EQ(entry.SetEnabled(false), std::nullopt);  // already off
}

TEST(AutostartEntryTest, AnEntryTheDesktopHidIsOff) {
    zembrix::testing::TempFolder folder;
    // Hidden=true makes an existing entry read as off. The CR LF line ends mean the reader must
    // see Hidden=true without the trailing CR.
    folder.Write("zembrix.desktop", "[Desktop Entry]\r\nType=Application\r\nExec=zembrix\r\nHidden=true\r\n");
    EXPECT_FALSE(AutostartEntry(folder.File("zembrix.desktop"), {"zembrix"}).Enabled());
}

TEST(AutostartEntryTest, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    zembrix::testing::TempFolder folder;
    // A regular file named config blocks the folder from being made.
    folder.Write("config", "a file where the folder should be");
    const AutostartEntry entry(folder.File("config/autostart/zembrix.desktop"), {"zembrix"});
    const std::optional<std::string> failure = entry.SetEnabled(true);
    ASSERT_NE(failure, std::nullopt);
    // The message names the entry's full path.
    EXPECT_NE(failure->find(folder.File("config/autostart/zembrix.desktop")), std::string::npos) << *failure;
    EXPECT_FALSE(entry.Enabled());
    EXPECT_EQ(folder.Read("config"), "a file where the folder should be");
}

}  // namespace
}  // namespace zembrix::platform
