#include "runtime/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "../model/temp_folder.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"

namespace zembrix::runtime {
namespace {

using zembrix::testing::TempFolder;

class RecordingPanel : public actions::StatusPanel {
  public:
    void ShowRecognition(const actions::StatusTexts& texts) override {
        std::lock_guard lock(mutex);
        keyNames.push_back(texts.keyName);
    }
    void SetStatusColour(uint32_t) override {}
    std::mutex mutex;
    std::vector<std::string> keyNames;
};

class NoTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

class PressRecorder : public capture::PressObserver {
  public:
    void OnPress(const capture::RecognisedPress& press) override { presses.push_back(press); }
    std::vector<capture::RecognisedPress> presses;  // recognition thread only, read after Stop
};

class GroupRecorder : public GroupObserver {
  public:
    void OnGroupInForce(int group, const std::string& name) override {
        std::lock_guard lock(mutex);
        told.emplace_back(group, name);
    }
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> told;
};

// A runtime on a folder of its own, as the runner builds it; `asWindow` adds the back-ends the
// window gives it: the receiver line and the status line for notices.
struct RuntimeFixture {
    explicit RuntimeFixture(const TempFolder& folder, InputChoice input = {}, bool asWindow = false)
        : runtime(folder.path(), std::move(input), WithBackEnds(asWindow)) {
        runtime.Attach(panel, timers);
    }
    RuntimeBackEnds WithBackEnds(bool asWindow) {
        RuntimeBackEnds backEnds{sink, launcher, nullptr, nullptr};
        if (!asWindow) return backEnds;
        backEnds.receiverInUse = [this](const ReceiverInUse& inUse) { receivers.push_back(inUse); };
        backEnds.notice = [this](const std::string& text) { notices.push_back(text); };
        return backEnds;
    }
    std::vector<ReceiverInUse> receivers;
    std::vector<std::string> notices;
    model::RecordingMessageSink sink;
    platform::DesktopLauncher launcher;
    RecordingPanel panel;
    NoTimers timers;
    Runtime runtime;
};

bool WaitUntil(const std::function<bool()>& done) {
    for (int tries = 0; tries < 500; ++tries) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A replay: the settings and files are read once, the presses reach the status panel and every
// observer added to the runtime, in the order the remote sent them.
TEST(RuntimeTest, ReplayedPressesReachThePanelAndThePressObservers) {
    TempFolder folder;
    folder.Write("Remote.dat", model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                                   {"Power", {560, 1690, 560}}, {"Mute", {9000, 2250}}}));
    // The first duration is the first edge's; 40 ms pauses part the frames.
    folder.Write("capture.txt", "560 1690 560 40000 9000 2250 40000 560 1690 560\n");
    RuntimeFixture fixture(folder, InputChoice{std::nullopt, folder.File("capture.txt")});
    PressRecorder presses;
    fixture.runtime.AddPressObserver(presses);

    ASSERT_TRUE(fixture.runtime.Start());
    ASSERT_TRUE(WaitUntil([&] { return fixture.runtime.ReplayDrained(); }));
    fixture.runtime.Stop();

    EXPECT_EQ(fixture.panel.keyNames, (std::vector<std::string>{"Mute", "Power"}));
    ASSERT_EQ(presses.presses.size(), 2u);
    EXPECT_EQ(presses.presses[0].keyIndex, 1);
    EXPECT_EQ(presses.presses[1].keyIndex, 0);
    EXPECT_TRUE(presses.presses[0].dispatched);
    EXPECT_FALSE(fixture.runtime.replayFailed());
}

// KEY_SENDER means the same in both shells: the runner too asks for the virtual keyboard, and says
// why it cannot have one.
TEST(RuntimeTest, KeySenderSettingIsHonoured) {
    if (::access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "a real virtual keyboard would be made";
    TempFolder folder;
    folder.Write("Zembrix.ini", "[STARTUP]\r\nVERSION = 1.0\r\nKEY_SENDER = UINPUT\r\n");
    RuntimeFixture fixture(folder, InputChoice{std::nullopt, folder.File("none.txt")});
    fixture.runtime.ReadSettings();
    EXPECT_EQ(fixture.runtime.settings().keySender, "UINPUT");
    ASSERT_EQ(fixture.sink.texts().size(), 1u);
    EXPECT_EQ(fixture.sink.texts()[0].rfind("Cannot open /dev/uinput", 0), 0u) << fixture.sink.texts()[0];
}

// The Group in force: told on every change, settable by name from another thread, and told again
// when the active Group is removed.
TEST(RuntimeTest, GroupInForceIsToldAndSetByName) {
    TempFolder folder;
    {
        model::KeyDatabase db;
        db.AppendKey("Power", {560, 1690, 560});
        for (const char* group : {"Living room", "Bedroom"}) {
            db.AddGroup(group);
            model::EntrySlot slot;
            slot.groupName = group;
            slot.entryName = std::string("Light ") + group;
            slot.keyName = "Power";
            slot.entryInUse = 1;
            db.SetSlot(db.FindGroup(group), 0, slot);
        }
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
    }
    RuntimeFixture fixture(folder);
    GroupRecorder groups;
    fixture.runtime.AddGroupObserver(groups);
    fixture.runtime.LoadFiles();
    groups.told.clear();  // what the load made active

    std::thread other([&] {
        EXPECT_TRUE(fixture.runtime.SetActiveGroupByName("Bedroom"));
        EXPECT_FALSE(fixture.runtime.SetActiveGroupByName("Kitchen"));
        EXPECT_TRUE(fixture.runtime.SetActiveGroupByName("Bedroom"));  // no change, nothing told
    });
    other.join();
    EXPECT_EQ(fixture.runtime.db().activeGroup(), 1);
    fixture.runtime.db().RemoveGroup(1);
    EXPECT_EQ(groups.told, (std::vector<std::pair<int, std::string>>{{1, "Bedroom"}, {0, "Living room"}}));
}

// The receiver line says which input listens, or that none does and why. Only a first start (no
// settings file) whose default port is missing keeps quiet about it; a receiver the user chose and
// that is gone still gets its box.
TEST(RuntimeTest, ReceiverLineSaysWhoListensOrWhyNone) {
    struct Case {
        const char* name;
        const char* ini;  // nullptr: a first start
        bool replay;
        const char* line;
        const char* detailStart;  // also the box's text, when `boxed`
        bool boxed;
    };
    const Case cases[] = {
        {"replay", nullptr, true, "Replay: ", "", false},
        {"chosen receiver gone", "[STARTUP]\r\nVERSION = 1.0\r\nRECEIVER = @/gone\r\n", false,
         kNoReceiverLine, "Unable to open port @/gone: ", true},
        {"first start", nullptr, false, kNoReceiverLine, "Unable to open port COM1 (/dev/ttyS0): ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto here = [&](std::string text) {
            if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, folder.path());
            return text;
        };
        if (c.ini) folder.Write("Zembrix.ini", here(c.ini));
        folder.Write("capture.txt", "560 1690 560\n");
        RuntimeFixture fixture(
            folder, c.replay ? InputChoice{std::nullopt, folder.File("capture.txt")} : InputChoice{}, true);
        // No receiver answers here, whatever this machine has.
        fixture.runtime.engine().SetReceiverOpener([](const std::string&) {
            platform::OpenedReceiver none;
            none.error = "no such device (is the receiver plugged in?)";
            return none;
        });
        fixture.runtime.Start();
        fixture.runtime.Stop();
        ASSERT_EQ(fixture.receivers.size(), 1u);
        const ReceiverInUse& told = fixture.receivers[0];
        EXPECT_EQ(told.line, c.replay ? "Replay: " + folder.File("capture.txt") : std::string(c.line));
        EXPECT_EQ(told.listening, c.replay);
        EXPECT_EQ(told.detail.rfind(here(c.detailStart), 0), 0u) << told.detail;
        const std::vector<std::string> boxes = fixture.sink.texts();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), told.detail), c.boxed ? 1 : 0);
    }
}

// A missing /dev/uinput is a box the first time in a data folder, then only a notice; the settings
// file is left as it was.
TEST(RuntimeTest, MissingVirtualKeyboardIsABoxOnceThenANotice) {
    if (::access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "a real virtual keyboard would be made";
    TempFolder folder;
    const std::string ini = "[STARTUP]\r\nVERSION = 1.0\r\nKEY_SENDER = UINPUT\r\n";
    folder.Write("Zembrix.ini", ini);
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        RuntimeFixture fixture(folder, InputChoice{std::nullopt, folder.File("none.txt")}, true);
        fixture.runtime.ReadSettings();
        const std::vector<std::string>& shown = start == 0 ? fixture.sink.texts() : fixture.notices;
        const std::vector<std::string>& quiet = start == 0 ? fixture.notices : fixture.sink.texts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Cannot open /dev/uinput", 0), 0u) << shown[0];
        EXPECT_TRUE(quiet.empty());
    }
    EXPECT_EQ(folder.Read("Zembrix.ini"), ini);
    EXPECT_EQ(folder.Read("ShownNotices.txt"), "uinput unavailable: /dev/uinput\n");
}

}  // namespace
}  // namespace zembrix::runtime
