#include "runtime/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// A runtime on a folder of its own, as the runner builds it.
struct RuntimeFixture {
    explicit RuntimeFixture(const TempFolder& folder, InputChoice input = {})
        : runtime(folder.path(), std::move(input), {sink, launcher, nullptr, nullptr}) {
        runtime.Attach(panel, timers);
    }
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

}  // namespace
}  // namespace zembrix::runtime
