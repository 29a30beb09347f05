#include "actions/target_window_finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "action_fakes.h"

namespace zembrix::actions {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using testing::FakeWindowSystem;
using ::testing::IsEmpty;
using testing::LoggingInjector;
using testing::LoggingMessageSink;

model::EntrySlot TargetEntry(int byClass, int byTitle, std::string windowClass, std::string windowTitle) {
    model::EntrySlot entry;
    entry.entryInUse = 1;
    entry.actionKind = model::kTargetWindow;
    entry.matchByClass = byClass;
    entry.matchByTitle = byTitle;
    entry.windowClass = std::move(windowClass);
    entry.windowTitle = std::move(windowTitle);
    entry.keyCodes = {17, 67, 0, 0, 0};
    return entry;
}

const std::vector<platform::TopLevelWindow> kDesktop = {
    {11, "Terminal", "Report draft"},
    {12, "EditorFrame", "Notes"},
    {13, "EditorFrame", "Report"},
    {14, "Viewer", "Übersicht – Straße"},
};

class SendCommandTest : public ::testing::Test {
  protected:
    void Send(const model::EntrySlot& entry) { SendCommand(entry, windows, injector, messages); }

    EventLog log;
    FakeWindowSystem windows{log, kDesktop};
    LoggingInjector injector{log};
    LoggingMessageSink messages{log};
};

TEST_F(SendCommandTest, FoundWindowComesForwardBeforeAndAfterTheKeys) {
    Send(TargetEntry(1, 1, "editorframe", "REPORT"));
    EXPECT_THAT(log.events(), ElementsAre("foreground 13", "key 17 down", "key 67 down", "key 17 up",
                                          "key 67 up", "foreground 13"));
}

TEST_F(SendCommandTest, TopWindowSendsKeysWithoutLookingOrAsking) {
    model::EntrySlot entry = TargetEntry(0, 0, "", "");
    entry.actionKind = model::kTopWindow;
    Send(entry);
    EXPECT_THAT(log.events(), ElementsAre("key 17 down", "key 67 down", "key 17 up", "key 67 up"));
}

TEST_F(SendCommandTest, LaunchEntrySendsNothing) {
    model::EntrySlot entry = TargetEntry(0, 0, "", "");
    entry.actionKind = model::kLaunchApplication;
    Send(entry);
    EXPECT_THAT(log.events(), IsEmpty());
}

TEST_F(SendCommandTest, TargetWithoutKeysStillComesForward) {
    model::EntrySlot entry = TargetEntry(1, 0, "Viewer", "");
    entry.keyCodes = {};
    Send(entry);
    EXPECT_THAT(log.events(), ElementsAre("foreground 14", "foreground 14"));
}

struct NotFoundCase {
    const char* label;
    model::EntrySlot entry;
    std::string message;
};

class NotFoundMessage : public SendCommandTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotFoundMessage, ErrorBoxAndNoKeys) {
    Send(GetParam().entry);
    EXPECT_THAT(log.events(), ElementsAre("error box " + GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Matchers, NotFoundMessage,
    ::testing::Values(NotFoundCase{"ClassMatcherNamesStoredTitle", TargetEntry(1, 0, "Missing", "Report"),
                                   "Cannot find target-window with Class = Missing, and Title = Report"},
                      NotFoundCase{"ClassMatcherWithoutTitle", TargetEntry(1, 0, "Missing", ""),
                                   "Cannot find target-window with Class = Missing"},
                      NotFoundCase{"TitleMatcher", TargetEntry(0, 1, "EditorFrame", "Budget"),
                                   "Cannot find target-window with Title = Budget"},
                      NotFoundCase{"TitleAndClassNeedBoth", TargetEntry(1, 1, "EditorFrame", "Budget"),
                                   "Cannot find target-window with Class = EditorFrame, and Title = Budget"},
                      NotFoundCase{"TitleIsComparedWhole", TargetEntry(0, 1, "", "Report dr"),
                                   "Cannot find target-window with Title = Report dr"},
                      NotFoundCase{"NonAsciiTitle", TargetEntry(0, 1, "", "Übersicht"),
                                   "Cannot find target-window with Title = Übersicht"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TargetWindowNotFound, NoMatcherGivesThePlainText) {
    EXPECT_EQ(TargetWindowNotFoundText(TargetEntry(0, 0, "EditorFrame", "Report")),
              "Cannot find target-window");
}

TEST(FindTargetWindow, FirstMatchInDesktopOrder) {
    EventLog log;
    FakeWindowSystem windows(log, kDesktop);
    EXPECT_EQ(FindTargetWindow(windows, "EditorFrame", std::nullopt), 12u);
    EXPECT_EQ(FindTargetWindow(windows, std::nullopt, std::nullopt), 11u);
    EXPECT_EQ(FindTargetWindow(windows, std::nullopt, "übersicht – STRASSE"), std::nullopt);
    EXPECT_EQ(FindTargetWindow(windows, std::nullopt, "ÜBERSICHT – STRAßE"), 14u);
    FakeWindowSystem empty(log);
    EXPECT_EQ(FindTargetWindow(empty, std::nullopt, std::nullopt), std::nullopt);
}

TEST(SameTextIgnoringCase, WholeTextsOnly) {
    EXPECT_TRUE(SameTextIgnoringCase("Report", "rEPORT"));
    EXPECT_TRUE(SameTextIgnoringCase("", ""));
    EXPECT_TRUE(SameTextIgnoringCase("ΑΒΓ Жук Łódź", "αβγ жук łÓDŹ"));
    EXPECT_FALSE(SameTextIgnoringCase("Report", "Report "));
    EXPECT_FALSE(SameTextIgnoringCase("Report", "Repor"));
    EXPECT_FALSE(SameTextIgnoringCase("\xC3", "\xC3\xA4"));  // a cut-off sequence is no match
}

}  // namespace
}  // namespace zembrix::actions
