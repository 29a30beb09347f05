#include "cli_recognize.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../model/temp_folder.h"
#include "model/remote_definition_file.h"
#include "protocols/ir_protocol.h"

namespace zembrix::app {
namespace {

std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

class CliRecognizeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.Write("Remote.dat", model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                                       {"Power", {560, 1690, 560}}, {"Mute", {1000, 1000}}}));
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    int Run(std::vector<std::string> args) {
        int code = RecognizeCommand(runtime::CommandLine(std::move(args)), out_, err_);
        out = Contents(out_);
        err = Contents(err_);
        return code;
    }

    zembrix::testing::TempFolder folder;
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
    std::string out;
    std::string err;
};

TEST_F(CliRecognizeTest, PrintsPositionIndexAndNamePerRecognition) {
    folder.Write("d.txt", "# capture\npulse 600 space 1700 pulse 540\n40000 1000 1000\n1300 700\n");
    EXPECT_EQ(Run({folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    EXPECT_EQ(out, "3\t0\tPower\n6\t1\tMute\n8\t1\tMute\n");
    EXPECT_EQ(err, "");
}

TEST_F(CliRecognizeTest, ToleranceOptionNarrowsTheMatch) {
    folder.Write("d.txt", "1000 1000 1300 700");
    EXPECT_EQ(Run({"--tolerance", "20", folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    EXPECT_EQ(out, "2\t1\tMute\n");
}

TEST_F(CliRecognizeTest, FramingReportsTheCodesLastDurationAndTheEndOfTheFileIsASilence) {
    // Mute's code inside Power's press: without framing it fires mid-press and Power is lost.
    folder.Write("Remote.dat",
                 model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                     {"Mute", {560, 1690, 560}}, {"Power", {9000, 4500, 560, 1690, 560, 560, 560}}}));
    // The file ends where Power's press could still go on, so Mute waits for the end of the file.
    folder.Write("d.txt", "9000 4500 560 1690 560 560 560 50000 9000 4500 560 1690 560");
    EXPECT_EQ(Run({folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    EXPECT_EQ(out, "5\t0\tMute\n13\t0\tMute\n");
    EXPECT_EQ(Run({"--framing", folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    // (The output file holds both runs.)
    EXPECT_EQ(out, "5\t0\tMute\n13\t0\tMute\n7\t1\tPower\n13\t0\tMute\n");
}

TEST_F(CliRecognizeTest, PressesAndEventsAreTheTrackersAtThePositionsWhereTheyBecameKnown) {
    const protocols::Durations power = *protocols::Encode("NEC", 4, 8);
    const protocols::Durations mute = *protocols::Encode("NEC", 4, 9);
    folder.Write("Remote.dat", model::FormatRemoteDefinitions(
                                   std::vector<model::RemoteKey>{{"Power", power}, {"Mute", mute}}));
    // Power held (its code at 1-67, repeat frames at 69-71 and 73-75), let go; pressed again
    // (77-143); then Mute (145-211).
    std::string text;
    auto add = [&](const protocols::Durations& durations) {
        for (uint32_t d : durations) text += std::to_string(d) + " ";
    };
    add(power);
    add({40500, 9000, 2250, 560, 96000, 9000, 2250, 560, 400000});
    add(power);
    add({500000});
    add(mute);
    folder.Write("d.txt", text);
    for (const char* framing : {"--tolerance", "--framing"}) {
        std::vector<std::string> args = {framing};
        if (std::string(framing) == "--tolerance") args.push_back("25");
        args.insert(args.end(), {"--presses", folder.File("Remote.dat"), folder.File("d.txt")});
        const std::string before = out;
        EXPECT_EQ(Run(args), 0);
        EXPECT_EQ(out.substr(before.size()), "67\t0\tPower\n143\t0\tPower\n211\t1\tMute\n") << framing;
    }
    const std::string before = out;
    EXPECT_EQ(Run({"--events", folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    EXPECT_EQ(out.substr(before.size()),
              "67\t0\tPower\tpress\t0\n"
              "71\t0\tPower\trepeat\t1\n"
              "75\t0\tPower\trepeat\t2\n"
              "76\t0\tPower\trelease\t2\n"
              "76\t0\tPower\tshort\t0\n"
              "143\t0\tPower\tpress\t0\n"
              "144\t0\tPower\trelease\t0\n"
              "144\t0\tPower\tshort\t0\n"
              "211\t1\tMute\tpress\t0\n"
              "211\t1\tMute\trelease\t0\n"
              "211\t1\tMute\tshort\t0\n");
}

TEST_F(CliRecognizeTest, OtherWordsAreCountedInOneLine) {
    folder.Write("d.txt", "560 1690 carrier 560 x y\n");
    EXPECT_EQ(Run({folder.File("Remote.dat"), folder.File("d.txt")}), 0);
    EXPECT_EQ(out, "3\t0\tPower\n");
    EXPECT_EQ(err, "zembrix-cli: skipped 3 words that are not durations in " + folder.File("d.txt") + "\n");
}

TEST_F(CliRecognizeTest, DebugLogHoldsTheRecognitionTrace) {
    folder.Write("d.txt", "1000 1000");
    ASSERT_EQ(Run({"--debug-log", folder.File("log.txt"), folder.File("Remote.dat"), folder.File("d.txt")}),
              0);
    const std::string log = folder.Read("log.txt");
    EXPECT_EQ(log.rfind("*** Checking for key = Power ****\r\n", 0), 0u);
    EXPECT_NE(log.find("############## NEW KEY ############# \r\n"), std::string::npos);
}

TEST_F(CliRecognizeTest, ProblemsGiveOneLineOnStderrAndExit2) {
    folder.Write("d.txt", "1");
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"missing remote file", {folder.File("none.dat"), folder.File("d.txt")}},
        {"remote file is a folder", {folder.path(), folder.File("d.txt")}},
        {"missing durations file", {folder.File("Remote.dat"), folder.File("none.txt")}},
        {"durations file is a folder", {folder.File("Remote.dat"), folder.path()}},
        {"bad tolerance", {"--tolerance", "lots", folder.File("Remote.dat"), folder.File("d.txt")}},
        {"negative tolerance", {"--tolerance", "-50", folder.File("Remote.dat"), folder.File("d.txt")}},
        {"tolerance over 100", {"--tolerance", "101", folder.File("Remote.dat"), folder.File("d.txt")}},
        {"unwritable debug log",
         {"--debug-log", folder.File("no/log.txt"), folder.File("Remote.dat"), folder.File("d.txt")}},
        {"one file only", {folder.File("Remote.dat")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::rewind(out_);
        std::rewind(err_);
        ::ftruncate(fileno(err_), 0);
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

}  // namespace
}  // namespace zembrix::app
