// Keys pressed in the "Command" box on real keymaps, then sent to another X client: what is
// recorded is what is sent, and it types the same there.
#include <X11/XF86keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/keystroke_injector.h"
#include "e2e_process.h"
#include "model/entry_slot.h"
#include "platform/x11_connection.h"
#include "x11_test_keys.h"  // after gtest, see there

namespace zembrix::e2e {
namespace {

using namespace std::chrono_literals;

bool RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The box's report after a chord: its text and codes.
struct Recorded {
    std::string text;
    std::string codes;
};

// The "Command" box alone in a window on the server, the keyboard focus in it.
class CaptureProbe {
  public:
    explicit CaptureProbe(const std::string& display) : process_({ZEMBRIX_CAPTURE_PROBE, display}) {
        for (auto line = process_.NextLine(10s); line; line = process_.NextLine(10s)) {
            if (line->rfind("grab ", 0) == 0) grabbed_ = *line == "grab 1";
            if (line->rfind("ready ", 0) == 0) {
                ready_ = true;
                break;
            }
        }
    }
    bool ready() const { return ready_; }
    bool grabbed() const { return grabbed_; }

    // Reads reports until the box shows `text` (or nothing more comes); the last report.
    Recorded WaitFor(const std::string& text) {
        while (!(last_.text == text && codesSeen_)) {
            auto line = process_.NextLine(3s);
            if (!line) break;
            if (line->rfind("text ", 0) == 0) {
                last_.text = line->substr(5);
                codesSeen_ = false;
            } else if (line->rfind("codes ", 0) == 0) {
                last_.codes = line->substr(6);
                codesSeen_ = true;
            } else if (line->rfind("grab ", 0) == 0) {
                grabbed_ = *line == "grab 1";
            }
        }
        return last_;
    }

  private:
    ChildProcess process_;
    bool ready_ = false;
    bool grabbed_ = false;
    bool codesSeen_ = false;
    Recorded last_;
};

// A plain X client that reports the keysyms and the text of what it receives.
class TypingProbe {
  public:
    explicit TypingProbe(const std::string& display)
        : process_({ZEMBRIX_PROBE_WINDOW, display, "ZembrixTyped", "Typed", "0", "0", "typed"}) {
        auto ready = process_.NextLine();
        if (ready && ready->rfind("ready ", 0) == 0) id_ = std::stoul(ready->substr(6));
    }
    unsigned long id() const { return id_; }
    // Lines until `count` have started with `prefix`, or nothing more comes.
    std::vector<std::string> LinesUntil(const std::string& prefix, size_t count) {
        std::vector<std::string> lines;
        size_t seen = 0;
        for (auto line = process_.NextLine(3s); line; line = process_.NextLine(3s)) {
            lines.push_back(*line);
            if (line->rfind(prefix, 0) == 0 && ++seen == count) break;
        }
        return lines;
    }

  private:
    ChildProcess process_;
    unsigned long id_ = 0;
};

class KeyboardKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    void UseLayout(const std::string& layout) {
        ASSERT_TRUE(RunQuietly("setxkbmap -display " + server_.name() + " " + layout))
            << "setxkbmap " << layout;
    }

    // Presses the keycodes in order and releases them in reverse.
    void Press(const std::vector<int>& keycodes) {
        for (int code : keycodes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
        for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it) {
            XTestFakeKeyEvent(display_, *it, False, CurrentTime);
        }
        XSync(display_, False);
    }
    int KeycodeOf(KeySym keysym) { return XKeysymToKeycode(display_, keysym); }

    // Sends the codes as a stored Entry would, to a typing probe with the focus; its lines up to the
    // last release.
    std::vector<std::string> SendTo(TypingProbe& probe, const std::vector<int32_t>& codes) {
        model::EntrySlot entry;
        for (size_t i = 0; i < codes.size(); ++i) entry.keyCodes[i] = codes[i];
        actions::InjectKeystrokes(injector_, entry);
        return probe.LinesUntil("release", codes.size());
    }
    void Focus(unsigned long window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    std::unique_ptr<platform::X11Connection> connection_ =
        std::make_unique<platform::X11Connection>(server_.name().c_str());
    actions::XTestKeystrokeInjector injector_{*connection_};
};

std::vector<int32_t> ParseCodes(const std::string& text) {
    std::vector<int32_t> codes;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        codes.push_back(std::stoi(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return codes;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

struct MediaKey {
    KeySym keysym;
    const char* name;
    int32_t code;
    const char* keysymName;
};

TEST_F(KeyboardKeys, MediaKeysAreRecordedByNameAndArriveAsTheirKeysym) {
    UseLayout("us");
    const MediaKey keys[] = {
        {XF86XK_AudioRaiseVolume, "Volume Up", 0xAF, "XF86AudioRaiseVolume"},
        {XF86XK_AudioLowerVolume, "Volume Down", 0xAE, "XF86AudioLowerVolume"},
        {XF86XK_AudioMute, "Volume Mute", 0xAD, "XF86AudioMute"},
        {XF86XK_AudioPlay, "Play/Pause", 0xB3, "XF86AudioPlay"},
        {XF86XK_AudioNext, "Next Track", 0xB0, "XF86AudioNext"},
        {XF86XK_AudioPrev, "Previous Track", 0xB1, "XF86AudioPrev"},
        {XF86XK_AudioStop, "Stop", 0xB2, "XF86AudioStop"},
        {XF86XK_Back, "Browser Back", 0xA6, "XF86Back"},
        {XF86XK_HomePage, "Browser Home", 0xAC, "XF86HomePage"},
        {XF86XK_Mail, "Mail", 0xB4, "XF86Mail"},
        {XF86XK_Calculator, "Launch Application 2", 0xB7, "XF86Calculator"},
    };
    std::vector<std::vector<int32_t>> recorded;
    {
        CaptureProbe box(server_.name());
        ASSERT_TRUE(box.ready());
        for (const MediaKey& key : keys) {
            SCOPED_TRACE(key.name);
            ASSERT_NE(KeycodeOf(key.keysym), 0) << "the stock keymap carries every media key";
            Press({KeycodeOf(key.keysym)});
            const Recorded got = box.WaitFor(key.name);
            EXPECT_EQ(got.text, key.name);
            EXPECT_EQ(got.codes, std::to_string(key.code));
            recorded.push_back(ParseCodes(got.codes));
        }
    }
    TypingProbe target(server_.name());
    ASSERT_NE(target.id(), 0u);
    Focus(target.id());
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i].name);
        EXPECT_TRUE(Contains(SendTo(target, recorded[i]), std::string("press ") + keys[i].keysymName));
    }
}

// A keyboard without volume keys still gets them: a spare keycode carries each, and is free again
// afterwards, also after a storm of keymap changes from another client. The receiver is a Qt
// client, which reads the keymap again on each change notice, so it only sees the binding if the
// keycode is not given back too soon.
TEST_F(KeyboardKeys, KeysTheKeymapLacksAreSentOnASpareKeycode) {
    UseLayout("us");
    const MediaKey keys[] = {
        {XF86XK_AudioRaiseVolume, "Volume Up", 0xAF, ""},
        {XF86XK_AudioLowerVolume, "Volume Down", 0xAE, ""},
    };
    KeySym nothing = NoSymbol;
    for (const MediaKey& key : keys) XChangeKeyboardMapping(display_, KeycodeOf(key.keysym), 1, &nothing, 1);
    XSync(display_, False);
    CaptureProbe box(server_.name());
    ASSERT_TRUE(box.ready());

    // Another client rebinding a key back and forth; its notices queue on the sender's connection.
    const int other = KeycodeOf(XF86XK_WLAN);
    ASSERT_NE(other, 0);
    for (int i = 0; i < 50; ++i) {
        KeySym sym = i % 2 == 0 ? XF86XK_UWB : XF86XK_WLAN;
        XChangeKeyboardMapping(display_, other, 1, &sym, 1);
    }
    XSync(display_, False);

    auto send = [&](actions::KeystrokeInjector& sender, int32_t code) {
        model::EntrySlot entry;
        entry.keyCodes[0] = code;
        actions::InjectKeystrokes(sender, entry);
    };
    auto keycodesBound = [&] {
        int perKeycode = 0;
        int bound = 0;
        int min = 0, max = 0;
        XDisplayKeycodes(display_, &min, &max);
        KeySym* map = XGetKeyboardMapping(display_, min, max - min + 1, &perKeycode);
        for (int keycode = 0; keycode <= max - min; ++keycode) {
            bool carries = false;
            for (int level = 0; level < perKeycode; ++level) {
                for (const MediaKey& key : keys)
                    carries = carries || map[keycode * perKeycode + level] == key.keysym;
            }
            bound += carries;
        }
        XFree(map);
        return bound;
    };

    // Volume Up again takes the binding it still has.
    for (const MediaKey& key : {keys[0], keys[1], keys[0]}) {
        SCOPED_TRACE(key.name);
        send(injector_, key.code);
        const Recorded got = box.WaitFor(key.name);
        EXPECT_EQ(got.text, key.name);
        EXPECT_EQ(got.codes, std::to_string(key.code));
    }
    // Still bound after the releases, for a receiver that reads the keymap late; given back with
    // the next key sent once they have been released a while.
    EXPECT_EQ(keycodesBound(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    send(injector_, 'A');
    EXPECT_EQ(box.WaitFor("A").text, "A");
    EXPECT_EQ(keycodesBound(), 0) << "the borrowed keycodes were given back";

    // And when the sender goes.
    {
        actions::XTestKeystrokeInjector sender(*connection_);
        send(sender, keys[0].code);
        EXPECT_EQ(box.WaitFor(keys[0].name).text, keys[0].name);
    }
    EXPECT_EQ(keycodesBound(), 0) << "the borrowed keycode was given back";
}

struct LayoutCase {
    const char* layout;
    std::vector<int> keycodes;  // evdev keycodes, pressed in order
    const char* text;           // what the box shows
    std::vector<int32_t> codes;
    const char* typed;  // what a client then receives
};

constexpr int kShift = 50;

TEST_F(KeyboardKeys, EveryLayoutRecordsThePressedKeyAndTypesTheSameAgain) {
    const LayoutCase cases[] = {
        {"us", {kShift, 11}, "Shift + 2", {0x10, '2'}, "@"},
        {"us", {38}, "A", {'A'}, "a"},
        {"gb", {kShift, 11}, "Shift + 2", {0x10, '2'}, "\""},
        {"gb", {kShift, 12}, "Shift + 3", {0x10, '3'}, "\u00A3"},
        {"gb", {51}, "#", {0xDC}, "#"},
        {"fr", {10}, "1", {'1'}, "&"},
        {"fr", {11}, "2", {'2'}, "\u00E9"},
        {"fr", {kShift, 10}, "Shift + 1", {0x10, '1'}, "1"},
        {"fr", {24}, "A", {'A'}, "a"},
        {"fr", {47}, "M", {'M'}, "m"},
        {"fr", {58}, ",", {0xDF}, ","},
        {"de", {34}, "\u00DC", {0xDB}, "\u00FC"},
        {"de", {29}, "Z", {'Z'}, "z"},
        {"de", {52}, "Y", {'Y'}, "y"},
        {"de", {20}, "\u00DF", {0xBD}, "\u00DF"},
    };
    for (const char* layout : {"us", "gb", "fr", "de"}) {
        SCOPED_TRACE(layout);
        UseLayout(layout);
        std::vector<const LayoutCase*> here;
        for (const LayoutCase& c : cases) {
            if (std::string(c.layout) == layout) here.push_back(&c);
        }
        std::vector<std::vector<int32_t>> recorded;
        {
            CaptureProbe box(server_.name());
            ASSERT_TRUE(box.ready());
            for (const LayoutCase* c : here) {
                SCOPED_TRACE(c->text);
                Press(c->keycodes);
                const Recorded got = box.WaitFor(c->text);
                EXPECT_EQ(got.text, c->text);
                recorded.push_back(ParseCodes(got.codes));
                EXPECT_EQ(recorded.back(), c->codes);
            }
        }
        TypingProbe target(server_.name());
        ASSERT_NE(target.id(), 0u);
        Focus(target.id());
        for (size_t i = 0; i < here.size(); ++i) {
            SCOPED_TRACE(here[i]->text);
            const std::vector<std::string> lines = SendTo(target, recorded[i]);
            EXPECT_TRUE(Contains(lines, std::string("typed ") + here[i]->typed))
                << ::testing::PrintToString(lines);
        }
    }
}

// The window manager binds Alt+F4 to closing the window; while the box has the focus it holds the
// keyboard, so the combination is recorded instead.
TEST_F(KeyboardKeys, AltF4IsRecordedWhileTheBoxHoldsTheKeyboard) {
    UseLayout("us");
    ChildProcess windowManager({"env", "DISPLAY=" + server_.name(), "openbox", "--sm-disable"});
    ASSERT_TRUE(windowManager.started());
    std::this_thread::sleep_for(1s);  // openbox takes its grabs as it starts
    CaptureProbe box(server_.name());
    ASSERT_TRUE(box.ready());
    EXPECT_TRUE(box.grabbed());

    Press({KeycodeOf(XK_Alt_L), KeycodeOf(XK_F4)});
    const Recorded got = box.WaitFor("Alt + F4");
    EXPECT_EQ(got.text, "Alt + F4");
    EXPECT_EQ(got.codes, "18,115");
    Press({KeycodeOf(XK_Delete)});
    EXPECT_EQ(box.WaitFor("").text, "") << "Delete alone empties the box";
}

}  // namespace
}  // namespace zembrix::e2e
