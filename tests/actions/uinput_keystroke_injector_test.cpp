#include "actions/uinput_keystroke_injector.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "actions/key_sender_choice.h"
#include "actions/linux_key_table.h"
#include "platform/uinput_keyboard.h"

namespace zembrix::actions {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What a reader of the device sees, without the time stamps.
struct Seen {
    uint16_t type;
    uint16_t code;
    int32_t value;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.type << "," << s.code << "," << s.value << "}";
}

std::vector<Seen> KeyReports(std::initializer_list<std::pair<uint16_t, bool>> keys) {
    std::vector<Seen> seen;
    for (auto [code, down] : keys) {
        seen.push_back({EV_KEY, code, down ? 1 : 0});
        seen.push_back({EV_SYN, SYN_REPORT, 0});
    }
    return seen;
}

// A pipe stands in for /dev/uinput: whatever the injector writes is read back event by event.
class FakeUinput {
  public:
    FakeUinput() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~FakeUinput() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int writeEnd() const { return fds_[1]; }
    std::vector<Seen> Drain() {
        std::vector<Seen> seen;
        input_event event{};
        while (::read(fds_[0], &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            seen.push_back({event.type, event.code, event.value});
        }
        return seen;
    }

  private:
    int fds_[2] = {-1, -1};
};

model::EntrySlot EntryWithCodes(std::array<int32_t, model::kKeyCodeCount> codes) {
    model::EntrySlot entry;
    entry.entryInUse = 1;
    entry.keyCodes = codes;
    return entry;
}

struct UinputCase {
    const char* label;
    std::array<int32_t, model::kKeyCodeCount> codes;
    std::vector<Seen> written;
};

class UinputCommand : public ::testing::TestWithParam<UinputCase> {};

TEST_P(UinputCommand, WritesEachKeyAsItsOwnReportAllDownsThenAllUps) {
    FakeUinput device;
    UinputKeystrokeInjector injector(device.writeEnd());
    InjectKeystrokes(injector, EntryWithCodes(GetParam().codes));
    EXPECT_THAT(device.Drain(), ElementsAreArray(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UinputCommand,
    ::testing::Values(
        UinputCase{"Space", {0x20, 0, 0, 0, 0}, KeyReports({{KEY_SPACE, true}, {KEY_SPACE, false}})},
        UinputCase{"CtrlAltDelete",
                   {0x11, 0x12, 0x2E, 0, 0},
                   KeyReports({{KEY_LEFTCTRL, true},
                               {KEY_LEFTALT, true},
                               {KEY_DELETE, true},
                               {KEY_LEFTCTRL, false},
                               {KEY_LEFTALT, false},
                               {KEY_DELETE, false}})},
        UinputCase{"RightModifiersAndWindowsKey",
                   {0xA1, 0xA3, 0x5B, 0, 0},
                   KeyReports({{KEY_RIGHTSHIFT, true},
                               {KEY_RIGHTCTRL, true},
                               {KEY_LEFTMETA, true},
                               {KEY_RIGHTSHIFT, false},
                               {KEY_RIGHTCTRL, false},
                               {KEY_LEFTMETA, false}})},
        UinputCase{
            "PlayPause", {0xB3, 0, 0, 0, 0}, KeyReports({{KEY_PLAYPAUSE, true}, {KEY_PLAYPAUSE, false}})},
        UinputCase{"ShiftVolumeUp",
                   {0x10, 0xAF, 0, 0, 0},
                   KeyReports({{KEY_LEFTSHIFT, true},
                               {KEY_VOLUMEUP, true},
                               {KEY_LEFTSHIFT, false},
                               {KEY_VOLUMEUP, false}})},
        UinputCase{
            "CodeWithoutKeyIsSkipped", {0xFF, 0x41, 0, 0, 0}, KeyReports({{KEY_A, true}, {KEY_A, false}})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LinuxKeyTable, MediaAndBrowserKeysHaveTheirLinuxKeys) {
    const std::pair<int32_t, uint16_t> cases[] = {
        {0xAD, KEY_MUTE},         {0xAE, KEY_VOLUMEDOWN}, {0xAF, KEY_VOLUMEUP},  {0xB0, KEY_NEXTSONG},
        {0xB1, KEY_PREVIOUSSONG}, {0xB2, KEY_STOPCD},     {0xB3, KEY_PLAYPAUSE}, {0xB4, KEY_MAIL},
        {0xB5, KEY_MEDIA},        {0xA6, KEY_BACK},       {0xA7, KEY_FORWARD},   {0xA8, KEY_REFRESH},
        {0xA9, KEY_STOP},         {0xAA, KEY_SEARCH},     {0xAB, KEY_BOOKMARKS}, {0xAC, KEY_HOMEPAGE},
        {0x5F, KEY_SLEEP},        {0x0D, KEY_ENTER},      {0x21, KEY_PAGEUP},    {0x2C, KEY_SYSRQ},
    };
    for (auto [code, key] : cases) EXPECT_EQ(LinuxKeyForVirtualKey(code), key) << std::hex << code;
    for (int32_t unknown : {0, 0x07, 0xFF, 0x141, -1})
        EXPECT_EQ(LinuxKeyForVirtualKey(unknown), 0) << unknown;
}

TEST(LinuxKeyTable, EverySendableKeyIsAnnounced) {
    const std::vector<uint16_t> announced = AllLinuxKeys();
    for (int32_t code = 0; code <= 0xFF; ++code) {
        const uint16_t key = LinuxKeyForVirtualKey(code);
        if (key != 0) {
            EXPECT_TRUE(std::binary_search(announced.begin(), announced.end(), key)) << code;
        }
    }
}

TEST(KeySenderChoice, SettingForcesAndAutoFollowsTheSession) {
    struct Case {
        const char* setting;
        bool wayland;
        KeySenderKind expected;
    } cases[] = {
        {"AUTO", false, KeySenderKind::kXTest},  {"AUTO", true, KeySenderKind::kUinput},
        {"", false, KeySenderKind::kXTest},      {"", true, KeySenderKind::kUinput},
        {"XTEST", true, KeySenderKind::kXTest},  {"UINPUT", false, KeySenderKind::kUinput},
        {"xtest", true, KeySenderKind::kXTest},  {"Uinput", false, KeySenderKind::kUinput},
        {"bogus", true, KeySenderKind::kUinput}, {"bogus", false, KeySenderKind::kXTest},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseKeySender(c.setting, c.wayland), c.expected) << c.setting;

    EXPECT_TRUE(IsWaylandSession("wayland", nullptr));
    EXPECT_FALSE(IsWaylandSession("x11", "wayland-0"));  // an X session with a nested compositor
    EXPECT_TRUE(IsWaylandSession(nullptr, "wayland-0"));
    EXPECT_TRUE(IsWaylandSession("", "wayland-0"));
    EXPECT_FALSE(IsWaylandSession(nullptr, nullptr));
    EXPECT_FALSE(IsWaylandSession("tty", ""));
}

TEST(SwitchingKeystrokeInjector, NoUinputAccessSaysSoOnceWithTheRuleAndFallsBackToXTest) {
    RecordingKeystrokeInjector xtest;
    std::vector<std::string> messages;
    SwitchingKeystrokeInjector injector(xtest, "/nonexistent/uinput",
                                        [&](const std::string& text) { messages.push_back(text); });
    injector.Choose(KeySenderKind::kUinput);
    injector.Choose(KeySenderKind::kXTest);
    injector.Choose(KeySenderKind::kUinput);
    EXPECT_EQ(injector.active(), KeySenderKind::kXTest);
    injector.SendKey(0x20, true);
    EXPECT_THAT(xtest.events(), ElementsAreArray({KeyEvent{0x20, true}}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("/nonexistent/uinput"));
    EXPECT_THAT(messages[0], HasSubstr(R"(TAG+="uaccess")"));
}

TEST(SwitchingKeystrokeInjector, XTestChoiceNeverTouchesTheDevice) {
    RecordingKeystrokeInjector xtest;
    bool told = false;
    SwitchingKeystrokeInjector injector(xtest, "/nonexistent/uinput",
                                        [&](const std::string&) { told = true; });
    injector.Choose(KeySenderKind::kXTest);
    injector.SendKey(0x41, false);
    EXPECT_FALSE(told);
    EXPECT_THAT(xtest.events(), ElementsAreArray({KeyEvent{0x41, false}}));
}

// A key held while the sender changes (Shift of "Allow To Enter System Key") goes up where it went
// down, in both directions; keys pressed after the change use the new sender.
TEST(SwitchingKeystrokeInjector, ReleaseGoesToTheSenderOfThePress) {
    RecordingKeystrokeInjector xtest;
    RecordingKeystrokeInjector* uinput = nullptr;
    SwitchingKeystrokeInjector injector(xtest, "/nonexistent/uinput", nullptr);
    injector.SetVirtualKeyboardMaker([&](std::string&) {
        auto made = std::make_unique<RecordingKeystrokeInjector>();
        uinput = made.get();
        return made;
    });
    injector.Choose(KeySenderKind::kUinput);
    ASSERT_NE(uinput, nullptr);
    injector.SendKey(kVkShift, true);
    injector.Choose(KeySenderKind::kXTest);
    injector.SendKey(0x41, true);
    injector.SendKey(0x41, false);
    injector.SendKey(kVkShift, false);
    injector.SendKey(kVkShift, true);
    injector.Choose(KeySenderKind::kUinput);
    injector.SendKey(kVkShift, false);
    EXPECT_THAT(uinput->events(), ElementsAreArray({KeyEvent{kVkShift, true}, KeyEvent{kVkShift, false}}));
    EXPECT_THAT(xtest.events(), ElementsAreArray({KeyEvent{0x41, true}, KeyEvent{0x41, false},
                                                  KeyEvent{kVkShift, true}, KeyEvent{kVkShift, false}}));
}

// The kernel's own device, where the machine has one and lets us open it.
TEST(UinputKeyboardOnThisMachine, KeysArriveOnTheEventDevice) {
    if (::access("/dev/uinput", W_OK) != 0) GTEST_SKIP() << "no writable /dev/uinput on this machine";
    std::string error;
    std::optional<platform::UinputKeyboard> keyboard =
        platform::UinputKeyboard::Create("/dev/uinput", AllLinuxKeys(), error);
    ASSERT_TRUE(keyboard) << error;
    std::string eventPath;
    for (int tries = 0; tries < 50 && eventPath.empty(); ++tries) {
        eventPath = keyboard->EventDevicePath();
        if (eventPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (eventPath.empty()) GTEST_SKIP() << "the kernel made no event device node visible here";
    int reader = -1;
    for (int tries = 0; tries < 50 && reader < 0; ++tries) {
        reader = ::open(eventPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reader < 0) GTEST_SKIP() << "cannot read " << eventPath;

    UinputKeystrokeInjector injector(keyboard->fd());
    InjectKeystrokes(injector, EntryWithCodes({0x11, 0xB3, 0, 0, 0}));
    std::vector<Seen> seen;
    pollfd pfd{reader, POLLIN, 0};
    while (seen.size() < 8 && ::poll(&pfd, 1, 1000) > 0) {
        input_event event{};
        while (::read(reader, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_KEY || event.type == EV_SYN)
                seen.push_back({event.type, event.code, event.value});
        }
    }
    ::close(reader);
    EXPECT_THAT(
        seen,
        ElementsAreArray(KeyReports(
            {{KEY_LEFTCTRL, true}, {KEY_PLAYPAUSE, true}, {KEY_LEFTCTRL, false}, {KEY_PLAYPAUSE, false}})));
}

}  // namespace
}  // namespace zembrix::actions
