#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "platform/x11_hotkeys.h"
#include "x11_test_keys.h"  // after gtest, see there

namespace zembrix::platform {
namespace {

constexpr int kNextGroup = 100;
constexpr int kPreviousGroup = 200;

// Another X client: types through XTest and can hold a grab of its own.
class OtherClient {
  public:
    explicit OtherClient(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    void GrabCtrlAlt(KeySym keysym) {
        XGrabKey(display_, XKeysymToKeycode(display_, keysym), ControlMask | Mod1Mask,
                 DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

    void Tap(KeySym keysym) { Chord({keysym}); }
    void Chord(std::initializer_list<KeySym> keys) { testing::TypeChord(display_, keys); }

  private:
    Display* display_;
};

// Collects hot-key ids until `count` arrived or a generous deadline passed (the server is shared).
std::vector<int> WaitForPressed(X11HotKeys& hotKeys, size_t count) {
    std::vector<int> ids;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ids.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{hotKeys.ConnectionFd(), POLLIN, 0};
        ::poll(&fd, 1, 100);
        for (int id : hotKeys.TakePressed()) ids.push_back(id);
    }
    return ids;
}

class HotKeyTest : public ::testing::Test {
  protected:
    // Grabs are server-wide: a private server keeps tests that run side by side apart.
    void SetUp() override {
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        other_ = std::make_unique<OtherClient>(server_.name());
        ASSERT_NE(other_->display(), nullptr);
        keys_ = std::make_unique<testing::SingleLevelFunctionKeys>(other_->display());
    }
    void TearDown() override {
        keys_.reset();
        other_.reset();
    }
    const char* display() const { return server_.name().c_str(); }

    e2e::PrivateXServer server_;
    std::unique_ptr<OtherClient> other_;
    std::unique_ptr<testing::SingleLevelFunctionKeys> keys_;
};

TEST_F(HotKeyTest, CombinationHeldByAnotherClientIsRefusedAndTheOtherStillWorks) {
    other_->GrabCtrlAlt(XK_F9);
    X11HotKeys hotKeys(display());
    ASSERT_TRUE(hotKeys.connected());

    EXPECT_FALSE(hotKeys.Register(kNextGroup, XK_F9));
    EXPECT_TRUE(hotKeys.Register(kPreviousGroup, XK_F10));

    other_->Chord({XK_Control_L, XK_Alt_L, XK_F10});
    EXPECT_EQ(WaitForPressed(hotKeys, 1), std::vector<int>{kPreviousGroup});
}

TEST_F(HotKeyTest, HotKeysArriveWithCapsLockOnAndPlainKeysDoNot) {
    X11HotKeys hotKeys(display());
    ASSERT_TRUE(hotKeys.Register(kNextGroup, XK_F9));
    ASSERT_TRUE(hotKeys.Register(kPreviousGroup, XK_F10));

    other_->Tap(XK_F9);                     // no modifiers: not ours
    other_->Chord({XK_Control_L, XK_F10});  // Ctrl alone: not ours
    other_->Tap(XK_Caps_Lock);              // Caps Lock on
    other_->Chord({XK_Control_L, XK_Alt_L, XK_F9});
    other_->Tap(XK_Caps_Lock);  // and off again
    other_->Chord({XK_Control_L, XK_Alt_L, XK_F10});

    EXPECT_EQ(WaitForPressed(hotKeys, 2), (std::vector<int>{kNextGroup, kPreviousGroup}));
}

TEST_F(HotKeyTest, ReleasedWhenClosedSoTheNextOwnerCanGrab) {
    {
        X11HotKeys first(display());
        ASSERT_TRUE(first.Register(kNextGroup, XK_F9));
        X11HotKeys second(display());
        EXPECT_FALSE(second.Register(kNextGroup, XK_F9));
    }
    X11HotKeys third(display());
    EXPECT_TRUE(third.Register(kNextGroup, XK_F9));
}

}  // namespace
}  // namespace zembrix::platform
