// What each program does with --help, an unknown option and a stray argument, as started from a
// shell: before the fix a typo started a capture on COM1 that never ended.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../model/temp_folder.h"

namespace zembrix::e2e {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `command` with a time limit, so that a program that starts its job instead hangs no test.
ProgramRun RunProgram(const std::string& command) {
    zembrix::testing::TempFolder folder;
    const std::string line = "cd " + folder.path() + " && QT_QPA_PLATFORM=offscreen timeout -s KILL 10 " +
                             command + " >" + folder.File("out") + " 2>" + folder.File("err") + " </dev/null";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.Read("out"), folder.Read("err")};
}

TEST(ProgramOptionsTest, HelpPrintsUsageAndUnknownOptionsStopWithUsage) {
    const std::string window = ZEMBRIX_PROGRAM;
    const std::string headless = ZEMBRIX_HEADLESS_PROGRAM;
    const std::string cli = ZEMBRIX_CLI_PROGRAM;
    struct Case {
        std::string command;
        int exitCode;
        bool usageOnStdout;  // else on stderr
        std::string firstErrorLine;
    };
    const Case cases[] = {
        {window + " --help", 0, true, ""},
        {window + " --headless --help", 0, true, ""},
        {headless + " --help", 0, true, ""},
        {headless + " -h", 0, true, ""},
        {cli + " --help", 0, true, ""},
        {cli + " show --help", 0, true, ""},
        {window + " --replay-realtim", 2, false, "zembrix: unknown option --replay-realtim"},
        {window + " --headless --screenshot x.png", 2, false, "zembrix: unknown option --screenshot"},
        {window + " stray", 2, false, "zembrix: unexpected argument stray"},
        {headless + " --dev /dev/ttyS0", 2, false, "zembrix-headless: unknown option --dev"},
        {headless + " --print-messages", 2, false, "zembrix-headless: unknown option --print-messages"},
        {cli + " show --dri .", 2, false, "zembrix-cli show: unknown option --dri"},
        {cli + " resave extra", 2, false, "zembrix-cli resave: unexpected argument extra"},
        // Without its value an option would mean its default: here the current folder.
        {cli + " resave --dir", 2, false, "zembrix-cli resave: --dir needs a value"},
        {window + " --headless --dir", 2, false, "zembrix: --dir needs a value"},
        {headless + " --replay", 2, false, "zembrix-headless: --replay needs a value"},
        {cli + " recognize --tolerence 20 a b", 2, false,
         "zembrix-cli recognize: unknown option --tolerence"},
        {cli + " frobnicate", 2, false, "zembrix-cli: unknown command frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProgramRun run = RunProgram(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::string& usageStream = c.usageOnStdout ? run.out : run.err;
        EXPECT_NE(usageStream.find("usage: "), std::string::npos) << usageStream;
        if (c.usageOnStdout) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstErrorLine);
        }
    }
}

// A value that happens to read "--help" belongs to its option.
TEST(ProgramOptionsTest, AnOptionsValueIsNeverTakenForAnOption) {
    const ProgramRun run = RunProgram(std::string(ZEMBRIX_CLI_PROGRAM) + " show --dir --help");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "zembrix-cli: --help is not a folder\n");
}

}  // namespace
}  // namespace zembrix::e2e
