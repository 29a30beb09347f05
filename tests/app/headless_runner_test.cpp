#include "headless_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../model/temp_folder.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "model/remote_definition_file.h"
#include "protocols/ir_protocol.h"

namespace zembrix::app {
namespace {

std::string ReadText(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    std::fclose(in);
    return text;
}

// Runs the headless runner with stdout sent to a file (and stderr to `errFile` when given);
// restores both and the current folder.
std::string RunCapturingStdout(const std::vector<std::string>& args, int& exitCode,
                               const std::string& outFile, const std::string& errFile = {}) {
    const std::filesystem::path folder = std::filesystem::current_path();
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    if (!errFile.empty()) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(err);
    }
    exitCode = RunHeadless(runtime::CommandLine(args));
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(saved);
    ::close(savedErr);
    std::filesystem::current_path(folder);
    return ReadText(outFile);
}

// Key "Power" with one Entry in Group 0 that starts `program`; `activeGroup` as stored.
void WriteLaunchDatabase(const zembrix::testing::TempFolder& folder, const std::string& program,
                         int activeGroup) {
    model::KeyDatabase db;
    db.AppendKey("Power", {560, 1690, 560});
    db.AddGroup("Living room");
    model::EntrySlot slot;
    slot.groupName = "Living room";
    slot.entryName = "Marker";
    slot.keyName = "Power";
    slot.actionKind = model::kLaunchApplication;
    slot.applicationPath = program;
    slot.entryInUse = 1;
    db.SetSlot(0, 0, slot);
    db.SetActiveGroup(activeGroup);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
}

void WaitForFile(const zembrix::testing::TempFolder& folder, const std::string& name) {
    for (int tries = 0; tries < 300 && !folder.Exists(name); ++tries) ::usleep(10'000);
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

// A button with a press and a long press Entry, through the runner: a long press runs only the long
// one, a short press the press one, on its release.
TEST(HeadlessRunnerTest, AButtonsLongAndShortPressesRunTheirOwnEntries) {
    zembrix::testing::TempFolder folder;
    const protocols::Durations code = *protocols::Encode("NEC", 0x10, 0x20);
    {
        model::KeyDatabase db;
        db.AppendKey("Power", code);
        db.AddGroup("TV");
        model::EntrySlot entry;
        entry.groupName = "TV";
        entry.keyName = "Power";
        entry.entryName = "On";
        entry.actionKind = model::kLaunchApplication;
        entry.applicationPath = "/bin/true";
        entry.entryInUse = 1;
        db.SetSlot(0, 0, entry);
        entry.entryName = "Off";
        db.moreEntries.Put(model::EntryTrigger::kLong, entry);
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
    }
    // NEC every 108 ms: held for nine repeat frames (about a second), then, after a silence, pressed
    // shortly. The first duration is the silence before the first edge.
    std::vector<uint32_t> durations = {40000};
    auto frame = [&durations](const protocols::Durations& sent) {
        durations.insert(durations.end(), sent.begin(), sent.end());
        uint32_t length = 0;
        for (uint32_t d : sent) length += d;
        durations.push_back(108'000 - length);
    };
    frame(code);
    for (int i = 0; i < 9; ++i) frame({9000, 2250, 560});
    durations.back() = 300'000;
    frame(code);
    durations.back() = 400'000;
    std::string capture;
    for (uint32_t d : durations) capture += std::to_string(d) + " ";
    capture += "\n";
    folder.Write("capture.txt", capture);
    int exitCode = -1;
    const std::string out =
        RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay", folder.File("capture.txt")},
                           exitCode, folder.File("out.txt"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(out, "Off\tPower\tTV\t\t\tLaunch\nOn\tPower\tTV\t\t\tLaunch\n");
}

// One input per run: a recording and a receiver together are refused before anything starts.
TEST(HeadlessRunnerTest, ReplayWithDeviceIsRefusedWithTheReason) {
    zembrix::testing::TempFolder folder;
    folder.Write("capture.txt", "40000 560 1690 560\n");
    int exitCode = -1;
    const std::string out = RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay",
                                                folder.File("capture.txt"), "--device", "/dev/lirc0"},
                                               exitCode, folder.File("out.txt"), folder.File("err.txt"));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(folder.Read("err.txt"), std::string(kReplayWithDeviceMessage) + "\n");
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

// The status lines on stdout are for the program reading them: a started program's own output goes
// elsewhere. A stored active Group that names no Group falls back to the first, as in the window.
TEST(HeadlessRunnerTest, StartedProgramWritesNothingIntoTheStatusLines) {
    zembrix::testing::TempFolder folder;
    folder.Write(
        "noisy.sh",
        "#!/bin/sh\necho noise\necho more noise >&2\necho pressed > \"$(dirname \"$0\")/marker.txt\"\n");
    std::filesystem::permissions(folder.File("noisy.sh"), std::filesystem::perms::owner_all);
    WriteLaunchDatabase(folder, folder.File("noisy.sh"), 5);
    folder.Write("capture.txt", "40000 560 1690 560\n");
    int exitCode = -1;
    const std::string out =
        RunCapturingStdout({"--headless", "--dir", folder.path(), "--replay", folder.File("capture.txt")},
                           exitCode, folder.File("out.txt"), folder.File("err.txt"));
    WaitForFile(folder, "marker.txt");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(folder.Read("marker.txt"), "pressed\n");
    ::usleep(100'000);  // the script's own lines would have come before its marker
    EXPECT_EQ(out, "Marker\tPower\tLiving room\t\t\tLaunch\n");
    EXPECT_EQ(ReadText(folder.File("out.txt")), out);
    EXPECT_EQ(ReadText(folder.File("err.txt")).find("noise"), std::string::npos);
}

// An input that cannot be used at all ends the runner with status 1 after saying why.
TEST(HeadlessRunnerTest, InputThatCannotBeOpenedEndsWithStatus1AndAReason) {
    zembrix::testing::TempFolder folder;
    std::filesystem::create_directory(folder.File("a folder"));
    // A pseudo-terminal opens like a serial port but has no modem lines: it would idle for ever.
    int ptyMaster = -1;
    int ptySlave = -1;
    char pty[256] = {};
    ASSERT_EQ(::openpty(&ptyMaster, &ptySlave, pty, nullptr, nullptr), 0);
    ::close(ptySlave);
    struct Case {
        std::vector<std::string> input;
        std::string message;
    };
    const Case cases[] = {
        {{"--replay", folder.File("a folder")},
         "Unable to read replay file " + folder.File("a folder") + ": Is a directory"},
        {{"--device"}, "zembrix: --device needs a device path"},
        {{"--device", "--replay", folder.File("a folder")}, "zembrix: --device needs a device path"},
        {{"--device", folder.File("no-such-device")},
         "Unable to open port " + folder.File("no-such-device") +
             ": no such device (is the receiver plugged in?)"},
        {{"--replay"}, "zembrix: --replay needs a file"},
        {{"--device", pty},
         "zembrix: capture stopped: Unable to set mask: the device has no modem-status lines to watch (is it "
         "a "
         "serial port?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"--headless", "--dir", folder.path()};
        args.insert(args.end(), c.input.begin(), c.input.end());
        int exitCode = -1;
        RunCapturingStdout(args, exitCode, folder.File("out.txt"), folder.File("err.txt"));
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(ReadText(folder.File("err.txt")).find(c.message + "\n"), std::string::npos);
    }
    ::close(ptyMaster);
}

// A reader that goes away (`zembrix --headless | head -1`) must not kill the runner mid-dispatch.
TEST(HeadlessRunnerTest, ClosedStatusReaderDoesNotEndTheRunner) {
    zembrix::testing::TempFolder folder;
    folder.Write("Remote.dat",
                 model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{{"Power", {560, 1690}}}));
    std::string capture = "40000";
    for (int press = 0; press < 2000; ++press) capture += " 560 1690 40000";
    folder.Write("capture.txt", capture);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[1]);
    const std::filesystem::path here = std::filesystem::current_path();
    const int exitCode = RunHeadless(
        runtime::CommandLine({"--headless", "--dir", folder.path(), "--replay", folder.File("capture.txt")}));
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::filesystem::current_path(here);
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace zembrix::app
