// The desktop program with a broker: the window's presses are button events, and a Group chosen
// over MQTT is chosen in the window's Group list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_process.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "mqtt_test_broker.h"

#ifdef ZEMBRIX_PROGRAM
namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zembrix::testing::TestBroker;
using zembrix::testing::TestSubscriber;

constexpr const char* kPlayPress = "30000 9100 4480 570 1700 550 565 100000 ";

TEST(MqttWindowTest, PressesAreEventsAndGroupSetMovesTheGroupList) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    PrivateXServer server;
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
    char pattern[] = "/tmp/zembrix-mqtt-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    {
        model::KeyDatabase db;
        db.AppendKey("Play", {9000, 4500, 560, 1690, 560, 560});
        for (const char* group : {"Media", "Music"}) {
            const int g = db.AddGroup(group);
            db.EditSlot(g, 0, [&](model::EntrySlot& slot) {
                slot.entryInUse = 1;
                slot.groupName = group;
                slot.keyName = "Play";
                slot.entryName = "Nothing";
                slot.actionKind = model::kLaunchApplication;
                slot.applicationPath = "/bin/true";
            });
        }
        model::RecordingMessageSink sink;
        ASSERT_TRUE(
            model::SaveKeyDatabase((dir / "Zembrix.bin").string(), (dir / "Remote.dat").string(), db, sink));
    }
    ASSERT_EQ(::mkfifo((dir / "receiver").c_str(), 0600), 0);
    TestBroker broker(dir.string());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/#"});
    ASSERT_TRUE(live.WaitSubscribed());

    {
        ChildProcess program({"env", "DISPLAY=" + server.name(), "QT_QPA_PLATFORM=xcb", ZEMBRIX_PROGRAM,
                              "--dir", dir.string(), "--print-messages", "--replay",
                              (dir / "receiver").string(), "--mqtt", broker.url(), "--mqtt-node", "htpc"},
                             2);
        ASSERT_TRUE(live.WaitFor("zembrix/htpc/availability", "online", 20s));
        ASSERT_TRUE(live.WaitFor("zembrix/htpc/group", "Media"));

        ASSERT_TRUE(zembrix::testing::PublishOnce(broker.port(), "zembrix/htpc/group/set", "Music"));
        ASSERT_TRUE(live.WaitFor("zembrix/htpc/group", "Music"));

        int pipe = -1;
        for (int tries = 0; tries < 500 && pipe < 0; ++tries) {
            pipe = ::open((dir / "receiver").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (pipe < 0) std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(pipe, 0);
        const std::string press = kPlayPress;
        ASSERT_EQ(::write(pipe, press.data(), press.size()), static_cast<ssize_t>(press.size()));
        EXPECT_TRUE(live.WaitFor("zembrix/htpc/button",
                                 R"({"event_type":"Play","group":"Music","repeat":0,"event":"press"})"));
        ::close(pipe);
    }
    // Ended from outside: the broker says so for it, by the last will or by its own word.
    EXPECT_TRUE(live.WaitFor("zembrix/htpc/availability", "offline"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zembrix::e2e
#endif
