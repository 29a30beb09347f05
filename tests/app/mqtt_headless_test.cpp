// The headless runner as a process of its own with a real broker: replayed presses become button
// events, two runners are two devices, a broker restart is survived, a killed runner goes offline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../e2e/e2e_process.h"
#include "../model/temp_folder.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "mqtt_test_broker.h"

namespace zembrix::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zembrix::e2e::ChildProcess;
using zembrix::testing::TempFolder;
using zembrix::testing::TestBroker;
using zembrix::testing::TestSubscriber;

// Two buttons of a remote that sends its whole code again while held, and the Groups of a room.
void WriteRemote(const TempFolder& folder) {
    model::KeyDatabase db;
    db.AppendKey("Power", {2400, 600, 1200, 600, 600, 600, 1200, 600, 600});
    db.AppendKey("Mute", {2400, 600, 600, 600, 1200, 600, 1200, 600, 1200});
    // A Group is stored with its Entries: one each, starting a program that does nothing.
    for (const char* group : {"TV", "Radio"}) {
        const int g = db.AddGroup(group);
        model::EntrySlot slot;
        slot.groupName = group;
        slot.entryName = "Nothing";
        slot.keyName = "Power";
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = "/bin/true";
        slot.entryInUse = 1;
        db.SetSlot(g, 0, slot);
    }
    model::RecordingMessageSink sink;
    ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
}

// One frame of a key as a receiver times it (a few per cent off), then the pause after it.
std::string Frame(const char* key, int pauseUs) {
    const std::string power = "2450 580 1230 610 590 620 1180 590 610 ";
    const std::string mute = "2380 610 590 580 1220 600 1190 620 1210 ";
    return (std::string(key) == "Power" ? power : mute) + std::to_string(pauseUs) + " ";
}

// Power held for three frames 45 ms apart, a flash of noise, then Mute.
std::string HeldPowerThenMute() {
    return "30000 130 210 " + Frame("Power", 45000) + Frame("Power", 45000) + Frame("Power", 600000) +
           "150 " + Frame("Mute", 100000) + "\n";
}

std::vector<std::string> Buttons(const TestSubscriber& subscriber, const std::string& node) {
    std::vector<std::string> payloads;
    for (const auto& message : subscriber.messages("zembrix/" + node + "/button"))
        payloads.push_back(message.payload);
    return payloads;
}

// Lines of the runner's stderr until one holds `part`.
bool WaitForLine(ChildProcess& runner, const std::string& part, std::chrono::seconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = runner.NextLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!line) return false;
        if (line->find(part) != std::string::npos) return true;
    }
    return false;
}

// The write end of a named pipe the runner replays, opened once the runner reads it.
int OpenPipeForWriting(const std::string& path) {
    for (int tries = 0; tries < 500; ++tries) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

bool WriteAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Two runners at once, each ending as soon as its replay is done: what each sent just before
// it stopped reaches the broker.
TEST(MqttHeadlessTest, TwoRunnersAreTwoDevicesAndTheirPressesAreEvents) {
    TempFolder living;
    TempFolder bedroom;
    WriteRemote(living);
    WriteRemote(bedroom);
    TestBroker broker(living.path());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/#", "homeassistant/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    living.Write("capture.txt", HeldPowerThenMute());
    bedroom.Write("capture.txt", "30000 " + Frame("Mute", 100000) + "\n");
    // One takes the broker from its command line, the other from its settings file.
    bedroom.Write("Zembrix.ini",
                  "[STARTUP]\r\nVERSION = 1.0\r\nMQTT = " + broker.url() + "\r\nMQTT_NODE = Bedroom\r\n");

    ChildProcess first({ZEMBRIX_HEADLESS_PROGRAM, "--dir", living.path(), "--replay",
                        living.File("capture.txt"), "--mqtt", broker.url(), "--mqtt-node", "living room"},
                       2);
    ChildProcess second(
        {ZEMBRIX_HEADLESS_PROGRAM, "--dir", bedroom.path(), "--replay", bedroom.File("capture.txt")}, 2);
    ASSERT_TRUE(live.WaitFor("zembrix/living_room/availability", "offline", 10s));
    ASSERT_TRUE(live.WaitFor("zembrix/Bedroom/availability", "offline", 10s));

    EXPECT_EQ(Buttons(live, "living_room"),
              (std::vector<std::string>{R"({"event_type":"Power","group":"TV","repeat":0,"event":"press"})",
                                        R"({"event_type":"Power","group":"TV","repeat":1,"event":"repeat"})",
                                        R"({"event_type":"Power","group":"TV","repeat":2,"event":"repeat"})",
                                        R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press"})"}));
    EXPECT_EQ(Buttons(live, "Bedroom"),
              std::vector<std::string>{R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press"})"});

    // Home Assistant, subscribing afterwards, finds two devices with their buttons and Groups.
    TestSubscriber assistant(broker.port(), {"homeassistant/#"});
    for (const std::string node : {"living_room", "Bedroom"}) {
        const auto device = assistant.WaitFor(
            [&](const auto& m) { return m.topic == "homeassistant/device/" + node + "/config"; });
        ASSERT_TRUE(device) << node;
        EXPECT_TRUE(device->retained);
        const Json config = Json::parse(device->payload);
        EXPECT_EQ(config["dev"]["ids"], Json::array({"zembrix_" + node}));
        EXPECT_EQ(config["cmps"]["button"]["event_types"], Json::array({"Power", "Mute"}));
        EXPECT_EQ(config["cmps"]["button"]["state_topic"], "zembrix/" + node + "/button");
        EXPECT_EQ(config["cmps"]["group"]["options"], Json::array({"TV", "Radio"}));
        EXPECT_EQ(config["cmps"]["group"]["command_topic"], "zembrix/" + node + "/group/set");
    }
}

// A live runner (a named pipe as its receiver): group/set switches the Group its presses act in,
// the broker goes away and comes back and the runner finds it again, and a killed runner is
// announced offline by the broker's last will.
TEST(MqttHeadlessTest, SurvivesABrokerRestartAndGoesOfflineWhenKilled) {
    TempFolder folder;
    WriteRemote(folder);
    ASSERT_EQ(::mkfifo(folder.File("receiver").c_str(), 0600), 0);
    TestBroker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    auto live = std::make_unique<TestSubscriber>(broker.port(), std::vector<std::string>{"zembrix/#"});
    ASSERT_TRUE(live->WaitSubscribed());

    ChildProcess runner({ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--replay",
                         folder.File("receiver"), "--mqtt", broker.url(), "--mqtt-node", "den"},
                        2);
    const int pipe = OpenPipeForWriting(folder.File("receiver"));
    ASSERT_GE(pipe, 0);
    ASSERT_TRUE(WaitForLine(runner, "MQTT: connected to " + broker.url() + " as node den"));
    ASSERT_TRUE(live->WaitFor("zembrix/den/availability", "online"));

    ASSERT_TRUE(zembrix::testing::PublishOnce(broker.port(), "zembrix/den/group/set", "Radio"));
    ASSERT_TRUE(live->WaitFor("zembrix/den/group", "Radio"));
    ASSERT_TRUE(WriteAll(pipe, "30000 " + Frame("Power", 100000)));
    ASSERT_TRUE(live->WaitFor("zembrix/den/button",
                              R"({"event_type":"Power","group":"Radio","repeat":0,"event":"press"})"));

    broker.Stop();
    ASSERT_TRUE(WaitForLine(runner, "MQTT: lost the connection to " + broker.url()));
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(WaitForLine(runner, "MQTT: connected to " + broker.url(), 15s));
    live = std::make_unique<TestSubscriber>(broker.port(), std::vector<std::string>{"zembrix/#"});
    ASSERT_TRUE(live->WaitSubscribed());
    // The broker kept nothing: the runner has published its state again.
    EXPECT_TRUE(live->WaitFor("zembrix/den/availability", "online"));
    EXPECT_TRUE(live->WaitFor("zembrix/den/group", "Radio"));
    ASSERT_TRUE(WriteAll(pipe, Frame("Mute", 100000)));
    ASSERT_TRUE(live->WaitFor("zembrix/den/button",
                              R"({"event_type":"Mute","group":"Radio","repeat":0,"event":"press"})"));

    ::kill(runner.pid(), SIGKILL);
    EXPECT_TRUE(live->WaitFor("zembrix/den/availability", "offline"));
    ::close(pipe);
}

// The Entries act whether or not a broker is there, and the run ends as soon as without one.
TEST(MqttHeadlessTest, PressesActWithoutTheBrokerAndBadAddressesAreTold) {
    TempFolder folder;
    WriteRemote(folder);
    folder.Write("capture.txt", "30000 " + Frame("Power", 100000) + "\n");
    const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(zembrix::testing::FreeLocalPort());
    const auto started = std::chrono::steady_clock::now();
    ChildProcess away({ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--replay",
                       folder.File("capture.txt"), "--mqtt", nobody});
    EXPECT_EQ(away.NextLine(), "Nothing\tPower\tTV\t\t\tLaunch");
    EXPECT_EQ(away.NextLine(), std::nullopt);  // the end of the run
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    ChildProcess password({ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--replay",
                           folder.File("capture.txt"), "--mqtt", "mqtt://alice:secret@127.0.0.1"},
                          2);
    EXPECT_TRUE(
        WaitForLine(password, "MQTT: not connecting: a password does not belong in the broker address"));

    ChildProcess missing({ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--mqtt"}, 2);
    EXPECT_TRUE(WaitForLine(missing, "zembrix-headless: --mqtt needs a value"));
}

}  // namespace
}  // namespace zembrix::app
