#include <gtest/gtest.h>

#include <QTest>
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

}  // namespace
}  // namespace zembrix::ui
