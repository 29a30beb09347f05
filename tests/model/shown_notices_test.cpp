/*
 * Tests two model readers against files in a fresh temporary folder. FirstShowing answers whether
 * a notice name is being shown for the first time, recording names in the shown-notices file at
 * the given path, and ShownNoticesProblem gives the reason that file could not be used, or
 * nothing. ParseKeyCarriers reads name and frequency lines, returns what it could read, and
 * reports through its out-parameter the first damaged line, 0 when there is none.
 */
#include "model/shown_notices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/key_carriers.h"
#include "temp_folder.h"

namespace zembrix::model {
namespace {

using zembrix::testing::TempFolder;

TEST(ShownNoticesTest, ANoticeIsFirstShownOnceAndRemembered) {
    TempFolder folder;
    const std::string path = folder.File(kShownNoticesFileName);
    EXPECT_TRUE(FirstShowing(path, "uinput"));
    // The same name asked a second time is no longer a first showing.
    EXPECT_FALSE(FirstShowing(path, "uinput"));
    EXPECT_TRUE(FirstShowing(path, "hot keys"));
    // Names are kept one per line, in the order they were first shown, each only once.
    EXPECT_EQ(folder.Read(kShownNoticesFileName), "uinput\nhot keys\n");
    // A file the calls wrote themselves leaves no problem to report.
    EXPECT_EQ(ShownNoticesProblem(path), std::nullopt);
}

// A pipe, a folder or damaged bytes in the file's place: the notice is shown (never waited on), the
// thing in its place is left as it is, and the start-up load has a reason to tell.
TEST(ShownNoticesTest, AFileThatCannotBeUsedIsLeftAsItIsAndReported) {
    struct Case {
        const char* what;
        std::string contents;  // "pipe", "folder", or the bytes
        std::string problem;
    };
    // The binary case gives its length so the bytes after the zero byte stay in the string; built
    // from the literal alone, it would stop at the zero.
    const Case cases[] = {
        {"a named pipe", "pipe", "not a regular file"},
        {"a folder", "folder", "Is a directory"},
        {"cut in its last line", "uinput\nhot ke", "Unable to load ShownNotices.txt, file is corrupted! "},
        {"binary bytes", std::string("uinput\n\0\x01\n", 9),
         "Unable to load ShownNotices.txt, file is corrupted! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.File(kShownNoticesFileName);
        if (c.contents == "pipe") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (c.contents == "folder") {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            folder.Write(kShownNoticesFileName, c.contents);
        }
        EXPECT_TRUE(FirstShowing(path, "uinput"));
        // Had the first call replaced the damaged file with a fresh one holding "uinput", this
        // second call would answer false.
        EXPECT_TRUE(FirstShowing(path, "uinput")) << "nothing was written over it";
        const std::optional<std::string> problem = ShownNoticesProblem(path);
        ASSERT_TRUE(problem.has_value());
        // Only containment is checked, so the message may carry more words around the expected
        // text.
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        struct stat info {};
        // lstat inspects what stands at the path itself, so the pipe or folder is seen as it was
        // made.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        if (c.contents == "pipe") {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else if (c.contents == "folder") {
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        } else {
            // Byte-for-byte comparison, zero byte included, shows nothing was rewritten.
            EXPECT_EQ(folder.Read(kShownNoticesFileName), c.contents);
        }
    }
}

// Carriers.txt as its writer leaves it reads back whole; anything else names its first damaged line.
TEST(KeyCarriersTest, DamageIsTheFirstLineTheWriterWouldNotHaveWritten) {
    const KeyCarriers carriers{{"Power", 36000}, {"Vol_up", 455000}};
    struct Case {
        const char* what;
        std::string text;
        int damagedLine;
        KeyCarriers read;
    };
    const Case cases[] = {
        {"as written", FormatKeyCarriers(carriers), 0, carriers},
        {"empty", "", 0, {}},
        {"CR LF line ends and a blank line", "Power 36000\r\n\r\nVol_up 455000\r\n", 0, carriers},
        {"cut inside the frequency", "Power 36000\nVol_up 45", 2, {{"Power", 36000}}},
        {"no frequency", "Power\nVol_up 455000\n", 1, {{"Vol_up", 455000}}},
        {"a frequency that is no number", "Power 36k\n", 1, {}},
        {"a zero frequency", "Power 0\n", 1, {}},
        {"a third word", "Power 36000 x\n", 1, {}},
        {"a control byte", "Pow\ter 36000\n", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from -1 makes the check prove the parser always stores a line number, 0
        // included.
        int damagedLine = -1;
        EXPECT_EQ(ParseKeyCarriers(c.text, &damagedLine), c.read);
        EXPECT_EQ(damagedLine, c.damagedLine);
    }
}

}  // namespace
}  // namespace zembrix::model
