#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/e2e_process.h"
#include "model/message_sink.h"
#include "qt_test_app.h"
#include "ui/global_hot_keys.h"
#include "ui/group_combo.h"
#include "ui/main_window.h"
#include "x11_test_keys.h"  // after gtest and Qt, see there

namespace zembrix::ui {
namespace {

// The window runs on the offscreen platform; its hot keys are grabbed on an X server of the
// test's own (grabs are server-wide) and typed there through XTest by another client.
class MainWindowHotKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        testing::TestApp();
        typist_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(typist_, nullptr);
        keys_ = std::make_unique<zembrix::testing::SingleLevelFunctionKeys>(typist_);
    }
    void TearDown() override {
        keys_.reset();
        if (typist_) XCloseDisplay(typist_);
    }

    // A window with three Groups whose hot keys are grabbed on the private server.
    struct HotKeyWindow {
        explicit HotKeyWindow(const std::string& display) : hotKeys(display.c_str()) {
            for (const char* name : {"Living room", "Music", "Slides"}) db.AddGroup(name);
            MainWindowHooks hooks;
            hooks.registerHotKey = [this](int id) { return hotKeys.Register(id); };
            window = std::make_unique<MainWindow>(db, sink, blink, hooks);
            QObject::connect(&hotKeys, &GlobalHotKeys::pressed, window.get(), &MainWindow::OnHotKey);
            window->Initialise();
        }

        model::KeyDatabase db;
        model::RecordingMessageSink sink;
        capture::SignalBlink blink;
        GlobalHotKeys hotKeys;
        std::unique_ptr<MainWindow> window;
    };

    e2e::PrivateXServer server_;
    Display* typist_ = nullptr;
    std::unique_ptr<zembrix::testing::SingleLevelFunctionKeys> keys_;
};

TEST_F(MainWindowHotKeyTest, CombinationHeldByAnotherProgramIsReportedOnceAndTheOtherStillCycles) {
    XGrabKey(typist_, XKeysymToKeycode(typist_, XK_F9), ControlMask | Mod1Mask, DefaultRootWindow(typist_),
             False, GrabModeAsync, GrabModeAsync);
    XSync(typist_, False);
    HotKeyWindow subject(server_.name());
    model::KeyDatabase& db = subject.db;
    model::RecordingMessageSink& sink = subject.sink;
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to register hotkey"});

    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_F10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.activeGroup() == 2; }, 5000));
}

TEST_F(MainWindowHotKeyTest, HotKeyTypedAnywhereCyclesTheGroupWhileTheWindowIsHidden) {
    HotKeyWindow subject(server_.name());
    model::KeyDatabase& db = subject.db;
    model::RecordingMessageSink& sink = subject.sink;
    MainWindow& window = *subject.window;
    ASSERT_TRUE(sink.messages().empty()) << sink.texts().front();
    window.hide();

    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_F9});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.activeGroup() == 1; }, 5000));
    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_F10});
    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_F10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.activeGroup() == 2; }, 5000));
    EXPECT_EQ(window.groupList()->currentIndex(), 2);
    EXPECT_TRUE(window.isHidden());  // the hot keys never show the window
}

// Other combinations chosen on the Settings page take over from Ctrl+Alt+F9 / F10 at once, also with
// the window hidden; one held by another program is reported.
TEST_F(MainWindowHotKeyTest, ChosenCombinationsCycleTheGroupInsteadOfTheDefaults) {
    HotKeyWindow subject(server_.name());
    model::KeyDatabase& db = subject.db;
    model::RecordingMessageSink& sink = subject.sink;
    subject.window->hide();

    EXPECT_EQ(ApplyGroupHotKeys(subject.hotKeys, "Ctrl+Alt+N", "Super+F10", sink), "");
    EXPECT_TRUE(sink.messages().empty());
    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_F9});  // no longer ours
    zembrix::testing::TypeChord(typist_, {XK_Control_L, XK_Alt_L, XK_n});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.activeGroup() == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(db.activeGroup(), 1);
    zembrix::testing::TypeChord(typist_, {XK_Super_L, XK_F10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.activeGroup() == 0; }, 5000));

    XGrabKey(typist_, XKeysymToKeycode(typist_, XK_F9), ControlMask | ShiftMask, DefaultRootWindow(typist_),
             False, GrabModeAsync, GrabModeAsync);
    XSync(typist_, False);
    ApplyGroupHotKeys(subject.hotKeys, "Ctrl+Shift+F9", "Super+F10", sink);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to register hotkey"});
    EXPECT_EQ(subject.hotKeys.outcome(MainWindow::kHotKeyPreviousGroup), HotKeyOutcome::kGrabbed);
}

// Every stock keymap gives Ctrl+Alt+F<n> to the server's console switch. Where the user chose no
// group hot keys, Ctrl+Alt+Page Down / Page Up stand in for Ctrl+Alt+F9 / F10 and the status line
// says so. A console-switch combination the user chose is grabbed all the same (a server without
// that action delivers it), and the user is told without a message box, in words that depend on
// whether the server runs on a virtual terminal (the root property XFree86_VT, as Xorg sets it).
TEST(GroupHotKeysOnAStockKeymap, TheDefaultsGiveWayToAPairThatArrivesAndConsoleKeysAreTold) {
    e2e::PrivateXServer server;
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
    ASSERT_EQ(std::system(("setxkbmap -display " + server.name() + " -layout us").c_str()), 0);
    testing::TestApp();
    Display* typist = XOpenDisplay(server.name().c_str());
    ASSERT_NE(typist, nullptr);
    const std::string settingsHint =
        "Other keys can be chosen under \"Group Hot Keys\" on the Settings page.";
    {
        GlobalHotKeys hotKeys(server.name().c_str());
        model::RecordingMessageSink sink;
        std::vector<int> pressed;
        QObject::connect(&hotKeys, &GlobalHotKeys::pressed, [&](int id) { pressed.push_back(id); });
        EXPECT_TRUE(hotKeys.Register(MainWindow::kHotKeyNextGroup));
        EXPECT_TRUE(hotKeys.Register(MainWindow::kHotKeyPreviousGroup));
        EXPECT_EQ(hotKeys.outcome(MainWindow::kHotKeyNextGroup), HotKeyOutcome::kGrabbed);
        EXPECT_EQ(hotKeys.combinationText(MainWindow::kHotKeyNextGroup), "Ctrl+Alt+Page Down");
        EXPECT_EQ(hotKeys.combinationText(MainWindow::kHotKeyPreviousGroup), "Ctrl+Alt+Page Up");
        const std::string notice = ApplyGroupHotKeys(hotKeys, "", "", sink);
        EXPECT_TRUE(sink.messages().empty()) << "never a message box at the start";
        EXPECT_EQ(notice,
                  "Group hot keys: Ctrl+Alt+Page Down (next group) and Ctrl+Alt+Page Up (previous group), "
                  "because this keyboard layout keeps Ctrl+Alt+F9 and Ctrl+Alt+F10 for switching consoles. " +
                      settingsHint);
        zembrix::testing::TypeChord(typist, {XK_Control_L, XK_Alt_L, XK_Page_Up});
        zembrix::testing::TypeChord(typist, {XK_Control_L, XK_Alt_L, XK_Page_Down});
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 2; }, 15000));
        EXPECT_EQ(pressed,
                  (std::vector<int>{MainWindow::kHotKeyPreviousGroup, MainWindow::kHotKeyNextGroup}));

        // One chosen, the other left to the default: only the default one stands in.
        EXPECT_EQ(ApplyGroupHotKeys(hotKeys, "Ctrl+Alt+N", "", sink),
                  "Group hot keys: Ctrl+Alt+Page Up (previous group), because this keyboard layout keeps "
                  "Ctrl+Alt+F10 for switching consoles. " +
                      settingsHint);
        // A console-switch combination the user chose is theirs: grabbed, and told.
        EXPECT_EQ(
            ApplyGroupHotKeys(hotKeys, "Ctrl+Alt+F9", "Ctrl+Alt+F10", sink)
                .rfind("Ctrl+Alt+F9 and Ctrl+Alt+F10 carry the console switch in this keyboard layout", 0),
            0u);
        EXPECT_EQ(hotKeys.outcome(MainWindow::kHotKeyNextGroup), HotKeyOutcome::kConsoleSwitch);
        // "Page Down" comes back from the settings file without its blank; it still names the key.
        EXPECT_EQ(ApplyGroupHotKeys(hotKeys, "Ctrl+Alt+PageDown", "Ctrl+Alt+F10", sink)
                      .rfind("Ctrl+Alt+F10 carries", 0),
                  0u);
        EXPECT_EQ(hotKeys.outcome(MainWindow::kHotKeyNextGroup), HotKeyOutcome::kGrabbed);
        // A stored text that names no combination is said, and the one in use stays.
        const std::string unusable = ApplyGroupHotKeys(hotKeys, "Ctrl+Alt+Nowhere", "Ctrl+Alt+P", sink);
        EXPECT_EQ(
            unusable,
            "The group hot key \"Ctrl+Alt+Nowhere\" names no key combination; Ctrl+Alt+Page Down stays in "
            "use.");
        EXPECT_EQ(hotKeys.outcome(MainWindow::kHotKeyNextGroup), HotKeyOutcome::kGrabbed);
        EXPECT_TRUE(sink.messages().empty());
    }
    {
        // Another program holds the stand-in: the default stays, with what it may do.
        XGrabKey(typist, XKeysymToKeycode(typist, XK_Page_Down), ControlMask | Mod1Mask,
                 DefaultRootWindow(typist), False, GrabModeAsync, GrabModeAsync);
        XSync(typist, False);
        GlobalHotKeys hotKeys(server.name().c_str());
        model::RecordingMessageSink sink;
        EXPECT_TRUE(hotKeys.Register(MainWindow::kHotKeyNextGroup));
        EXPECT_EQ(hotKeys.combinationText(MainWindow::kHotKeyNextGroup), "Ctrl+Alt+F9");
        EXPECT_EQ(hotKeys.outcome(MainWindow::kHotKeyNextGroup), HotKeyOutcome::kConsoleSwitch);
        XUngrabKey(typist, XKeysymToKeycode(typist, XK_Page_Down), ControlMask | Mod1Mask,
                   DefaultRootWindow(typist));
        XSync(typist, False);
    }
    {
        // As Xorg on a virtual terminal marks its root window.
        const long vt = 7;
        XChangeProperty(typist, DefaultRootWindow(typist), XInternAtom(typist, "XFree86_VT", False),
                        XA_INTEGER, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&vt), 1);
        XSync(typist, False);
        GlobalHotKeys hotKeys(server.name().c_str());
        model::RecordingMessageSink sink;
        const std::string notice = ApplyGroupHotKeys(hotKeys, "Ctrl+Alt+F9", "Ctrl+Alt+F10", sink);
        EXPECT_TRUE(sink.messages().empty());
        EXPECT_EQ(notice.rfind("Ctrl+Alt+F9 and Ctrl+Alt+F10 may switch to a text console", 0), 0u) << notice;
    }
    {
        // A keymap without the console switch: the default combinations arrive, and nothing is said.
        zembrix::testing::SingleLevelFunctionKeys plainKeys(typist);
        GlobalHotKeys hotKeys(server.name().c_str());
        model::RecordingMessageSink sink;
        std::vector<int> pressed;
        QObject::connect(&hotKeys, &GlobalHotKeys::pressed, [&](int id) { pressed.push_back(id); });
        EXPECT_TRUE(hotKeys.Register(MainWindow::kHotKeyNextGroup));
        EXPECT_EQ(ApplyGroupHotKeys(hotKeys, "", "", sink), "");
        EXPECT_EQ(hotKeys.combinationText(MainWindow::kHotKeyNextGroup), "Ctrl+Alt+F9");
        zembrix::testing::TypeChord(typist, {XK_Control_L, XK_Alt_L, XK_F9});
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 1; }, 15000));
    }
    XCloseDisplay(typist);
}

}  // namespace
}  // namespace zembrix::ui
