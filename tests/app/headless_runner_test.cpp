#include "headless_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "../model/temp_folder.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "model/remote_definition_file.h"

namespace zembrix::app {
namespace {

// Runs the headless runner with stdout sent to a file; restores stdout and the current folder.
std::string RunCapturingStdout(const std::vector<std::string>& args, int& exitCode,
                               const std::string& outFile) {
    const std::filesystem::path folder = std::filesystem::current_path();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    exitCode = RunHeadless(CommandLine(args));
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::filesystem::current_path(folder);
    std::FILE* in = std::fopen(outFile.c_str(), "rb");
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    std::fclose(in);
    return text;
}

TEST(HeadlessRunnerTest, ReplayPrintsEachRecognisedKeyAndEndsWhenDrained) {
    zembrix::testing::TempFolder folder;
    folder.Write("Remote.dat", model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                                   {"Power", {560, 1690, 560}}, {"Mute", {9000, 2250}}}));
    // The first duration is the first edge's and is never handed over.
    folder.Write("capture.txt", "560 1690 560 40000 9000 2250 40000 560 1690 560\n");
    int exitCode = -1;
    const std::string out =
        RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay", folder.File("capture.txt")},
                           exitCode, folder.File("out.txt"));
    EXPECT_EQ(exitCode, 0);
    // No Entries: each line is the status panel with only the key name filled.
    EXPECT_EQ(out, "\tMute\t\t\t\t\n\tPower\t\t\t\t\n");
}

// The whole job without a window: the Entry of the active Group launches a program, the slot's
// byte is shown, and the panel line carries the six texts in their order.
TEST(HeadlessRunnerTest, RecognisedKeyRunsItsEntryAndShowsTheSixTexts) {
    zembrix::testing::TempFolder folder;
    folder.Write("marker.sh", "#!/bin/sh\necho pressed > \"$(dirname \"$0\")/marker.txt\"\n");
    std::filesystem::permissions(folder.File("marker.sh"), std::filesystem::perms::owner_all);
    {
        model::KeyDatabase db;
        db.AppendKey("Power", {560, 1690, 560});
        db.AddGroup("Living room");
        model::EntrySlot slot;
        slot.groupName = "Living room";
        slot.entryName = "Marker";
        slot.keyName = "Power";
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = folder.File("marker.sh");
        slot.entryInUse = 1;
        slot.portAssigned = 1;
        slot.portData = 0xA;
        db.SetSlot(0, 0, slot);
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
    }
    folder.Write("capture.txt", "40000 560 1690 560\n");
    int exitCode = -1;
    const std::string out =
        RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay", folder.File("capture.txt")},
                           exitCode, folder.File("out.txt"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(out, "Marker\tPower\tLiving room\t\t0xA\tLaunch\n");
    for (int tries = 0; tries < 200 && !folder.Exists("marker.txt"); ++tries) ::usleep(10'000);
    EXPECT_EQ(folder.Read("marker.txt"), "pressed\n");
}

TEST(HeadlessRunnerTest, BadFolderOrReplayFileEndsWithStatus1) {
    zembrix::testing::TempFolder folder;
    int exitCode = -1;
    RunCapturingStdout({"--headless", "--dir", folder.File("missing")}, exitCode, folder.File("out.txt"));
    EXPECT_EQ(exitCode, 1);
    RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay", folder.File("none.txt")}, exitCode,
                       folder.File("out.txt"));
    EXPECT_EQ(exitCode, 1);
}

}  // namespace
}  // namespace zembrix::app
