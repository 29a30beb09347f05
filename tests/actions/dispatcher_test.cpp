/*
 * Drives Dispatcher with fakes that all write to one EventLog, so each test can check the order in
 * which a button press causes key events, foreground changes, port writes and reads, message boxes
 * and panel updates. Buttons are indexes of keys appended to a KeyDatabase, and the slot read is
 * the one in the active group. Tests cover each action kind, missing and unlistable target
 * windows, launch failures, slots with only a port byte, empty or absent slots, alternating panel
 * colours, and dispatch racing UI edits. The last two suites check the window text shown on the
 * status panel.
 */
#include "actions/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "action_fakes.h"
#include "actions/key_sender_choice.h"
#include "actions/target_window_finder.h"

namespace zembrix::actions {
namespace {

using ::testing::ElementsAre;
using namespace testing;  // the fakes

// Sets up two keys, Play and Stop, and two groups, Media and Lights, with Media active and port
// access on. Members are initialised in declaration order, so the port and the dispatcher, which
// take the fakes, must stay declared after them.
class DispatcherTest : public ::testing::Test {
  protected:
    DispatcherTest() {
        database.AppendKey("Play", {500, 600});
        database.AppendKey("Stop", {700, 800});
        database.AddGroup("Media");
        database.AddGroup("Lights");
        database.SetActiveGroup(0);
        port.SetAccessEnabled(true);
    }

    // Edits the slot of key k in group 0, which is Media, whichever group is active.
    void Store(int k, const std::function<void(model::EntrySlot&)>& edit) { database.EditSlot(0, k, edit); }
    // Expects exactly one panel update and returns it. With none, it returns empty texts, so the
    // following comparisons fail instead of reading from an empty vector.
    StatusTexts OnlyPanel() {
        EXPECT_EQ(panel.shown.size(), 1u);
        return panel.shown.empty() ? StatusTexts{} : panel.shown.back();
    }

    EventLog log;
    model::KeyDatabase database;
    RecordingStatusPanel panel{log};
    LoggingMessageSink messages{log};
    LoggingInjector injector{log};
    FakeWindowSystem windows{log, {{7, "EditorFrame", "Report"}}};
    FakeLauncher launcher{log, platform::LaunchFailure::kFileMissing};
    // The port is given a factory for its backend. The fake backend's writes and reads appear in
    // the shared log as "port out" and "port in".
    ParallelPort port{[this] { return std::make_unique<FakePortBackend>(log); }, messages};
    model::ActiveValues active;
    // Passing &active lets tests change settings such as activeTargetMissingSendsToFocus between
    // dispatches; the key-delivery suite builds a Dispatcher without it.
    Dispatcher dispatcher{database, panel, messages, injector, windows, launcher, port, &active};
};

// A top-window entry sending Ctrl + C as codes 17 and 67. The trailing zeros fill the five code
// places and produce no key events, as the logs show only two keys.
void TopWindowEntry(model::EntrySlot& slot) {
    slot.entryInUse = 1;
    slot.groupName = "Media";
    slot.entryName = "Copy";
    slot.keyName = "Play";
    slot.actionKind = model::kTopWindow;
    slot.commandText = "Ctrl + C";
    slot.keyCodes = {17, 67, 0, 0, 0};
}

TEST_F(DispatcherTest, TopWindowEntryWithPortByte) {
    Store(0, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.portAssigned = 1;
        slot.portData = 0xA5;
    });
    dispatcher.DispatchKey(0);
    // Keys go down in list order and come up in that same order, not reversed. The port byte 0xA5
    // is logged in decimal as 165, is followed by a read, and all of this comes before the panel
    // and its colour.
    EXPECT_THAT(log.events(), ElementsAre("key 17 down", "key 67 down", "key 17 up", "key 67 up",
                                          "port out 165", "port in", "panel", "colour"));
    // Panel field order is entry, key, group, command, port byte in hex, then window text.
    EXPECT_EQ(OnlyPanel(), (StatusTexts{"Copy", "Play", "Media", "Ctrl + C", "0xA5", "TOP Window"}));
}

// A further Entry of the button runs as given, not the slot's; the slot's byte stays with the slot.
TEST_F(DispatcherTest, AFurtherEntryRunsItselfAndLeavesTheSlotsByte) {
    Store(0, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.portAssigned = 1;
        slot.portData = 0xA5;
    });
    model::EntrySlot longer;
    TopWindowEntry(longer);
    longer.entryName = "Paste";
    longer.commandText = "Ctrl + V";
    longer.keyCodes = {17, 86, 0, 0, 0};
    // The panel keeps the slot's key name Play but shows the further entry's name and command. No
    // port write is logged and the port field stays empty.
    dispatcher.DispatchEntry(0, longer);
    EXPECT_THAT(log.events(),
                ElementsAre("key 17 down", "key 86 down", "key 17 up", "key 86 up", "panel", "colour"));
    EXPECT_EQ(OnlyPanel(), (StatusTexts{"Paste", "Play", "Media", "Ctrl + V", "", "TOP Window"}));
}

TEST_F(DispatcherTest, MissingTargetWindowIsReportedAndDispatchCompletes) {
    Store(1, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.actionKind = model::kTargetWindow;
        slot.matchByClass = 1;
        slot.windowClass = "Missing";
        slot.portAssigned = 1;
        slot.portData = 10;
    });
    dispatcher.DispatchKey(1);
    // A missing target raises an error box naming the class, yet the port byte is still written
    // and read back, and the panel is still updated.
    EXPECT_THAT(log.events(), ElementsAre("error box Cannot find target-window with Class = Missing",
                                          "port out 10", "port in", "panel", "colour"));
    // Port byte 10 shows as 0xA, in hex without zero padding; the launch test shows 0 the same
    // way, as 0x0.
    EXPECT_EQ(OnlyPanel().portData, "0xA");
    EXPECT_EQ(OnlyPanel().window, "Missing");

    // A desktop lookup that got no answer says so: the window may well be open.
    windows.lookupFailure = "KWin did not answer within 2000 ms";
    log.Clear();
    dispatcher.DispatchKey(1);
    // The lookup's failure reason is appended after a colon to the same error message.
    EXPECT_EQ(log.events().front(),
              "error box Cannot find target-window with Class = Missing: KWin did not answer within 2000 ms");
}

// A desktop that hides native windows from the lookup: a window not found is still an error and no
// key is sent (Ctrl+W meant for a closed window would close whatever has the focus). Only with the
// setting on do the keys go to the focused window, and the status panel says why once.
TEST_F(DispatcherTest, UnlistableTargetSendsNothingUnlessTheSettingSendsToTheFocus) {
    // The fake now reports that its listing may leave windows out.
    windows.listsEveryWindow = false;
    Store(1, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.actionKind = model::kTargetWindow;
        slot.matchByClass = 1;
        slot.windowClass = "Missing";
    });
    dispatcher.DispatchKey(1);
    EXPECT_THAT(log.events(),
                ElementsAre("error box Cannot find target-window with Class = Missing", "panel", "colour"));
    EXPECT_EQ(OnlyPanel().window, "Missing");

    active.activeTargetMissingSendsToFocus = true;
    log.Clear();
    panel.shown.clear();
    dispatcher.DispatchKey(1);
    dispatcher.DispatchKey(1);
    EXPECT_THAT(log.events(),
                ElementsAre("key 17 down", "key 67 down", "key 17 up", "key 67 up", "panel", "colour",
                            "key 17 down", "key 67 down", "key 17 up", "key 67 up", "panel", "colour"));
    ASSERT_EQ(panel.shown.size(), 2u);
    // Only the first of the two dispatches shows kTargetWindowsUnavailableText. The second names
    // the class again, so the explanation appears once per run of the setting.
    EXPECT_EQ(panel.shown[0].window, kTargetWindowsUnavailableText);
    EXPECT_EQ(panel.shown[1].window, "Missing");

    // A window the lookup does see is still brought forward first.
    Store(0, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.actionKind = model::kTargetWindow;
        slot.matchByTitle = 1;
        slot.windowTitle = "Report";
    });
    log.Clear();
    dispatcher.DispatchKey(0);
    // The window found by title, id 7, is brought forward before the keys and asked for again
    // after them. This holds even with listsEveryWindow false and the send-to-focus setting on.
    EXPECT_THAT(log.events(), ElementsAre("foreground 7", "key 17 down", "key 67 down", "key 17 up",
                                          "key 67 up", "foreground 7", "panel", "colour"));
}

TEST_F(DispatcherTest, LaunchHappensBeforeThePortWrite) {
    Store(0, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.actionKind = model::kLaunchApplication;
        slot.keyCodes = {};
        slot.commandText = "";
        slot.applicationPath = "/opt/my player";
        slot.portAssigned = 1;
        slot.portData = 0;
    });
    dispatcher.DispatchKey(0);
    // The fake launcher fails with kFileMissing, so the open is followed by an error box quoting
    // the path. The port write still comes after the launch attempt.
    EXPECT_THAT(log.events(),
                ElementsAre("open /opt/my player", "error box \"/opt/my player\" file not found.",
                            "port out 0", "port in", "panel", "colour"));
    // A launch entry sends no keys, so the command field is empty; port byte 0 shows as 0x0 and
    // the window text is Launch.
    EXPECT_EQ(OnlyPanel(), (StatusTexts{"Copy", "Play", "Media", "", "0x0", "Launch"}));
}

TEST_F(DispatcherTest, PortAssignmentWithoutEntryFillsOnlyKeyAndPort) {
    Store(1, [](model::EntrySlot& slot) {
        slot.groupName = "Media";
        slot.keyName = "Stop";
        slot.portAssigned = 1;
        slot.portData = 0xFF;
    });
    port.SetAccessEnabled(false);  // the byte is shown even when it is not written
    dispatcher.DispatchKey(1);
    // With access off, neither "port out" nor "port in" is logged.
    EXPECT_THAT(log.events(), ElementsAre("panel", "colour"));
    // entryInUse stays 0, so only the key name and port byte reach the panel; the slot's group
    // name is not shown.
    EXPECT_EQ(OnlyPanel(), (StatusTexts{"", "Stop", "", "", "0xFF", ""}));
}

TEST_F(DispatcherTest, EmptySlotShowsTheKeyNameAndColoursAlternateFromGreen) {
    dispatcher.DispatchKey(0);
    dispatcher.DispatchKey(1);
    dispatcher.DispatchKey(0);
    ASSERT_EQ(panel.shown.size(), 3u);
    // An untouched slot still produces a panel update carrying just the key name.
    EXPECT_EQ(panel.shown[1], (StatusTexts{"", "Stop", "", "", "", ""}));
    // Colours alternate with each panel update, starting from green, whichever key was pressed.
    EXPECT_THAT(panel.colours, ElementsAre(kStatusGreen, kStatusBlue, kStatusGreen));
}

TEST_F(DispatcherTest, KeyWithoutSlotDoesNothing) {
    // Together with Play and Stop these make 101 keys, so index 100 names an existing key. Yet
    // dispatching it, index -1, or key 0 with group 40 set while only two groups exist logs
    // nothing, not even a panel update.
    for (int k = 2; k < 100; ++k) database.AppendKey("K" + std::to_string(k), {100});
    database.AppendKey("K100", {100});
    dispatcher.DispatchKey(100);
    dispatcher.DispatchKey(-1);
    database.SetActiveGroup(40);
    dispatcher.DispatchKey(0);
    EXPECT_TRUE(log.events().empty());
}

TEST_F(DispatcherTest, UsesTheActiveGroup) {
    // Edits group 1 directly, since Store only reaches group 0.
    database.EditSlot(1, 0, [](model::EntrySlot& slot) {
        TopWindowEntry(slot);
        slot.groupName = "Lights";
        slot.entryName = "On";
    });
    database.SetActiveGroup(1);
    dispatcher.DispatchKey(0);
    EXPECT_EQ(OnlyPanel().groupName, "Lights");
    EXPECT_EQ(OnlyPanel().entryName, "On");
}

// The UI thread edits the slot and the keys while the recognition thread dispatches: each button
// sees one consistent slot (run under ThreadSanitizer by make test-tsan).
TEST_F(DispatcherTest, DispatchWhileTheUiThreadEdits) {
    std::atomic<bool> done{false};
    // The recognition thread dispatches key 0 three hundred times. Meanwhile this thread rewrites
    // the slot and appends keys until done is set.
    std::thread recognition([&] {
        for (int i = 0; i < 300; ++i) dispatcher.DispatchKey(0);
        done = true;
    });
    for (int i = 0; !done; ++i) {
        // Up to 39 trailing x's make each edit change the string's length as well as its content.
        std::string name = "Entry " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
        Store(0, [&](model::EntrySlot& slot) {
            TopWindowEntry(slot);
            slot.entryName = name;
            slot.commandText = name;
        });
        // Every tenth edit appends a key, so the key list also changes under the dispatcher.
        if (i % 10 == 0) database.AppendKey("Extra" + std::to_string(i), {100});
    }
    recognition.join();
    ASSERT_EQ(panel.shown.size(), 300u);
    for (const StatusTexts& texts : panel.shown) {
        EXPECT_EQ(texts.keyName, "Play");
        // Entry name and command are set to the same value in one edit, so any dispatch that saw
        // them differ read a slot in the middle of an edit.
        EXPECT_EQ(texts.entryName, texts.command);
    }
}

// One row of the WindowStatusText table: action kind, the two match flags, class, title, and the
// expected text.
struct WindowTextCase {
    int32_t kind;
    int byClass;
    int byTitle;
    std::string windowClass;
    std::string windowTitle;
    std::string text;
};

// Keys that XTest sends while a native Wayland window is in front go nowhere: the status panel says
// so instead of naming the window as if they had arrived. The virtual keyboard, and Entries that send
// no keys, are not concerned.
TEST(DispatcherKeyDelivery, XTestKeysToANativeWindowAreNotShownAsSent) {
    struct Case {
        const char* name;
        bool virtualKeyboard;
        std::optional<bool> xClientInFront;  // nullopt: not a Wayland session, nothing asked
        int8_t actionKind;
        const char* window;
    };
    const Case cases[] = {
        {"XTest, native window in front", false, false, model::kTopWindow, kXTestCannotReachText},
        {"XTest, target brought forward", false, false, model::kTargetWindow, kXTestCannotReachText},
        {"XTest, X client in front", false, true, model::kTopWindow, "TOP Window"},
        {"X11 session", false, std::nullopt, model::kTopWindow, "TOP Window"},
        {"virtual keyboard", true, false, model::kTopWindow, "TOP Window"},
        {"launch only", false, false, model::kLaunchApplication, "Launch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        model::KeyDatabase database;
        database.AppendKey("Play", {500, 600});
        database.AddGroup("Media");
        database.EditSlot(0, 0, [&](model::EntrySlot& slot) {
            TopWindowEntry(slot);
            slot.actionKind = c.actionKind;
            slot.windowClass = "Editor";
            slot.matchByClass = 1;
            if (c.actionKind == model::kLaunchApplication) slot.keyCodes = {};
        });
        RecordingStatusPanel panel{log};
        LoggingMessageSink messages{log};
        LoggingInjector xtest{log};
        // The virtual keyboard is supplied by the maker set next, which returns a recording
        // injector.
        SwitchingKeystrokeInjector injector(xtest, "/nonexistent/uinput", nullptr);
        injector.SetVirtualKeyboardMaker(
            [&](std::string&) { return std::make_unique<RecordingKeystrokeInjector>(); });
        injector.Choose(c.virtualKeyboard ? KeySenderKind::kUinput : KeySenderKind::kXTest);
        // The reach probe is installed only for Wayland cases. The nullopt row installs none and
        // stands for an X11 session, where the panel names the window as usual.
        if (c.xClientInFront) injector.SetXTestReachProbe([&] { return *c.xClientInFront; });
        FakeWindowSystem windows{log, {{7, "Editor", "Report"}}};
        FakeLauncher launcher{log, platform::LaunchFailure::kNone};
        ParallelPort port{[&] { return std::make_unique<FakePortBackend>(log); }, messages};
        Dispatcher dispatcher{database, panel, messages, injector, windows, launcher, port};
        dispatcher.DispatchKey(0);
        ASSERT_EQ(panel.shown.size(), 1u);
        // XTest cases with a native window in front show kXTestCannotReachText instead of the
        // window text. This includes the target case, even though the lookup finds the window
        // Editor.
        EXPECT_EQ(panel.shown[0].window, c.window);
    }
}

TEST(WindowStatusText, FollowsKindAndMatcher) {
    // A target matched by both class and title shows "title + class", and one matched by only one
    // shows that one. An empty title falls back to the class, and an unknown kind such as 7 gives
    // an empty text.
    const WindowTextCase cases[] = {
        {model::kTopWindow, 0, 0, "", "", "TOP Window"},
        {model::kTargetWindow, 1, 1, "EditorFrame", "Report", "Report + EditorFrame"},
        {model::kTargetWindow, 1, 1, "EditorFrame", "", "EditorFrame"},
        {model::kTargetWindow, 1, 0, "EditorFrame", "Report", "EditorFrame"},
        {model::kTargetWindow, 0, 1, "EditorFrame", "Report", "Report"},
        {model::kLaunchApplication, 0, 0, "", "", "Launch"},
        {7, 1, 1, "EditorFrame", "Report", ""},
    };
    for (const WindowTextCase& c : cases) {
        model::EntrySlot entry;
        entry.actionKind = c.kind;
        entry.matchByClass = c.byClass;
        entry.matchByTitle = c.byTitle;
        entry.windowClass = c.windowClass;
        entry.windowTitle = c.windowTitle;
        EXPECT_EQ(WindowStatusText(entry), c.text) << c.text;
    }
}

}  // namespace
}  // namespace zembrix::actions
