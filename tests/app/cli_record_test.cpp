#include "cli_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lirc.h>
#include <unistd.h>

#include "../model/temp_folder.h"
#include "cli_recognize.h"
#include "cli_run.h"
#include "model/remote_definition_file.h"
#include "platform/lirc_device.h"

namespace zembrix::app {
namespace {

using zembrix::testing::RunCli;

// Two presses of Power from a kernel receiver, a pipe standing in for it.
const std::vector<uint32_t> kTwoPresses = {
    LIRC_SPACE(150000), LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_PULSE(560), LIRC_TIMEOUT(30000),
    LIRC_SPACE(90000),  LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_PULSE(560), LIRC_TIMEOUT(30000),
};

capture::CaptureEngine::ReceiverOpener PipeReceiver(const std::vector<uint32_t>& samples) {
    return [samples](const std::string&) {
        int fds[2];
        platform::OpenedReceiver receiver;
        if (::pipe2(fds, O_CLOEXEC) != 0) return receiver;
        ::write(fds[1], samples.data(), samples.size() * sizeof(uint32_t));
        ::close(fds[1]);
        receiver.lirc = platform::LircDevice::Adopt(fds[0]);
        return receiver;
    };
}

TEST(CliRecordTest, RecordingReplaysIntoTheSameKeys) {
    zembrix::testing::TempFolder folder;
    const auto record = [](const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
        return RecordCommand(args, out, err, PipeReceiver(kTwoPresses));
    };
    const auto recorded = RunCli(record, {"--device", "/dev/lirc-usb", "--count", "8", "--timeout", "20"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(recorded.out,
              "# receiver: /dev/lirc-usb (kernel IR receiver (lirc, mode2))\n"
              "150000 560 1690 560\n"
              "90000 560 1690 560\n");
    EXPECT_NE(recorded.err.find("recording from /dev/lirc-usb"), std::string::npos);

    folder.Write("Remote.dat",
                 model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{{"Power", {560, 1690, 560}}}));
    folder.Write("recorded.txt", recorded.out);
    const auto recognised =
        RunCli(RecognizeCommand, {folder.File("Remote.dat"), folder.File("recorded.txt")});
    EXPECT_EQ(recognised.exitCode, 0);
    EXPECT_EQ(recognised.out, "4\t0\tPower\n8\t0\tPower\n");
}

TEST(CliRecordTest, ReceiverThatIsGoneOrBadArgumentsAreReported) {
    const auto missing = [](const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
        return RecordCommand(args, out, err, platform::OpenReceiver);
    };
    const auto run = RunCli(missing, {"--device", "/nonexistent/lirc9"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "zembrix-cli: cannot open receiver /nonexistent/lirc9: no such device (is the receiver plugged "
              "in?)\n");
    EXPECT_EQ(run.out, "");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--count", "0"}, {"--timeout", "x"}, {"--device"}, {"extra"}}) {
        EXPECT_EQ(RunCli(missing, args).exitCode, 2) << args[0];
    }
}

// The receiver goes away after the presses: the recording says so and keeps waiting for it.
TEST(CliRecordTest, UnpluggedReceiverIsNotedInTheRecording) {
    int opens = 0;
    const auto record = [&opens](const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
        return RecordCommand(args, out, err, [&opens](const std::string& path) {
            ++opens;
            if (opens == 1) return PipeReceiver(kTwoPresses)(path);
            platform::OpenedReceiver none;
            none.error = "no such device";
            return none;
        });
    };
    const auto recorded = RunCli(record, {"--device", "/dev/lirc0", "--timeout", "2"});
    EXPECT_EQ(recorded.exitCode, 0);
    EXPECT_NE(recorded.out.find("90000 560 1690 560\n# Receiver disconnected: /dev/lirc0\n"),
              std::string::npos)
        << recorded.out;
    EXPECT_GE(opens, 2);
}

}  // namespace
}  // namespace zembrix::app
