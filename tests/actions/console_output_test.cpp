/*
 * Checks the console forms of the status panel and the message box, both writing to a temporary
 * file that Contents reads back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "actions/console_message_sink.h"
#include "actions/console_status_panel.h"

namespace zembrix::actions {
namespace {

// Rewinds first, so the result holds everything written so far wherever the last write left the
// position. The file stays open for the caller to close.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(ConsoleOutput, PanelLineIsTabSeparatedInPanelOrder) {
    std::FILE* out = std::tmpfile();
    ConsoleStatusPanel panel(out);
    panel.ShowRecognition({"Copy", "Play", "Media", "Ctrl + C", "0xA5", "TOP Window"});
    panel.ShowRecognition({"", "Stop", "", "", "", ""});
    // Each recognition is one line of six fields joined by tabs. Empty fields keep their tabs, so
    // the second line is a tab, then Stop, then four tabs.
    EXPECT_EQ(Contents(out), "Copy\tPlay\tMedia\tCtrl + C\t0xA5\tTOP Window\n\tStop\t\t\t\t\n");
    std::fclose(out);
}

TEST(ConsoleOutput, MessagesDoNotWaitAndQuestionsChangeNothing) {
    std::FILE* out = std::tmpfile();
    ConsoleMessageSink sink(out);
    using model::MessageAnswer;
    using model::MessageButtons;
    using model::MessageIcon;
    EXPECT_EQ(sink.Show("Cannot find target-window", MessageButtons::kOk, MessageIcon::kError),
              MessageAnswer::kOk);
    // The console cannot ask, so a question gets the answer that changes nothing: No for Yes/No
    // and Cancel for Yes/No/Cancel. The error icon adds an "error: " prefix, while questions print
    // as given.
    EXPECT_EQ(sink.Show("Delete?", MessageButtons::kYesNo, MessageIcon::kQuestion), MessageAnswer::kNo);
    EXPECT_EQ(sink.Show("Save?", MessageButtons::kYesNoCancel, MessageIcon::kQuestion),
              MessageAnswer::kCancel);
    EXPECT_EQ(Contents(out), "error: Cannot find target-window\nDelete?\nSave?\n");
    std::fclose(out);
}

}  // namespace
}  // namespace zembrix::actions
