// The bridge against Debian's mosquitto broker on a free local port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../e2e/e2e_process.h"
#include "../model/temp_folder.h"
#include "actions/database_group_control.h"
#include "actions/mqtt_bridge.h"
#include "model/key_database.h"
#include "mqtt_test_broker.h"

namespace zembrix::actions {
namespace {

using namespace std::chrono_literals;
using testing::TestBroker;
using testing::TestSubscriber;
using Json = nlohmann::json;

// Everything the bridge reports and logs, kept for the checks.
class Reports {
  public:
    MqttBridge::Hooks Hooks() {
        return {[this](const std::string& text) { Add(reports_, text); },
                [this](const std::string& text) { Add(debug_, text); }};
    }
    std::vector<std::string> reports() const { return Copy(reports_); }
    std::vector<std::string> debugLines() const { return Copy(debug_); }
    bool WaitForReport(const std::string& part, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const std::string& text : reports_)
                if (text.find(part) != std::string::npos) return true;
            return false;
        });
    }

  private:
    void Add(std::vector<std::string>& to, const std::string& text) {
        std::lock_guard lock(mutex_);
        to.push_back(text);
        changed_.notify_all();
    }
    std::vector<std::string> Copy(const std::vector<std::string>& from) const {
        std::lock_guard lock(mutex_);
        return from;
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> reports_;
    std::vector<std::string> debug_;
};

// Two keys and two Groups, the bridge over them.
class BridgeFixture : public ::testing::Test {
  protected:
    BridgeFixture() {
        db_.AppendKey("Power", {9000, 4500, 560});
        db_.AppendKey("Mute", {9000, 2250, 560});
        db_.AddGroup("TV");
        db_.AddGroup("Music");
    }

    MqttOptions Options(const std::string& url, const std::string& node = "den") {
        MqttChoice choice = ChooseMqttOptions({url, node, ""}, nullptr, "host");
        EXPECT_TRUE(choice.options) << choice.error;
        return choice.options.value_or(MqttOptions{});
    }

    // A press of `key` at `startMs` on the signal's clock, its code 67 ms long.
    void Press(int key, uint64_t startMs) {
        bridge_.OnPress({key, true, startMs * 1000, (startMs + 67) * 1000});
    }

    zembrix::testing::TempFolder folder_;
    model::KeyDatabase db_;
    DatabaseGroupControl groups_{db_};
    Reports reports_;
    MqttBridge bridge_{groups_, [this] { return db_.Templates()->names; }, reports_.Hooks()};
};

TEST_F(BridgeFixture, PublishesPressesStateAndDiscoveryAndTakesGroupCommands) {
    TestBroker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/#", "homeassistant/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    // A command left retained on the broker is an old one: connecting must not replay it.
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "zembrix/den/group/set", "Music", true));
    bridge_.Start(Options(broker.url()));
    ASSERT_TRUE(live.WaitFor("zembrix/den/availability", "online"));
    ASSERT_TRUE(reports_.WaitForReport("MQTT: connected to mqtt://127.0.0.1:"));
    ASSERT_TRUE(live.WaitFor("zembrix/den/group", "TV"));
    EXPECT_EQ(db_.activeGroup(), 0);
    EXPECT_NE(reports_.reports().front().find(" as node den"), std::string::npos);

    // A press, held for two repeats, then another key.
    Press(0, 1000);
    Press(0, 1108);
    Press(0, 1216);
    Press(1, 3000);
    ASSERT_TRUE(live.WaitFor("zembrix/den/button",
                             R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press"})"));
    std::vector<std::string> buttons;
    for (const auto& message : live.messages("zembrix/den/button")) buttons.push_back(message.payload);
    EXPECT_EQ(buttons,
              (std::vector<std::string>{R"({"event_type":"Power","group":"TV","repeat":0,"event":"press"})",
                                        R"({"event_type":"Power","group":"TV","repeat":1,"event":"repeat"})",
                                        R"({"event_type":"Power","group":"TV","repeat":2,"event":"repeat"})",
                                        R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press"})"}));

    // group/set: a Group name makes it active and the state follows; any other is only logged.
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "zembrix/den/group/set", "Music"));
    ASSERT_TRUE(live.WaitFor("zembrix/den/group", "Music"));
    EXPECT_EQ(db_.activeGroup(), 1);
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "zembrix/den/group/set", "Kitchen"));
    for (int tries = 0; tries < 200 && reports_.debugLines().empty(); ++tries)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(reports_.debugLines(),
              std::vector<std::string>{"MQTT: zembrix/den/group/set names no Group: \"Kitchen\"\n"});
    EXPECT_EQ(db_.activeGroup(), 1);

    // A key learned and a Group added: the device's discovery config follows.
    db_.AppendKey("Play", {9000, 4500, 1690});
    db_.AddGroup("Lights");
    auto device = live.WaitFor([](const TestSubscriber::Message& m) {
        return m.topic == "homeassistant/device/den/config" &&
               m.payload.find("Lights") != std::string::npos && m.payload.find("Play") != std::string::npos;
    });
    ASSERT_TRUE(device);
    EXPECT_EQ(Json::parse(device->payload)["cmps"]["group"]["options"],
              Json::array({"TV", "Music", "Lights"}));

    // Someone who subscribes later (Home Assistant after a restart) gets the state from the broker.
    TestSubscriber late(broker.port(), {"zembrix/den/#", "homeassistant/+/den/#"});
    auto config = late.WaitFor([](const auto& m) { return m.topic == "homeassistant/device/den/config"; });
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->retained);
    EXPECT_EQ(Json::parse(config->payload)["cmps"]["button"]["event_types"],
              Json::array({"Power", "Mute", "Play"}));
    auto group = late.WaitFor("zembrix/den/group", "Music");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->retained);
    EXPECT_TRUE(late.WaitFor("zembrix/den/availability", "online"));

    // A clean stop says offline itself (the broker sends the last will only for a broken connection).
    bridge_.Stop();
    EXPECT_TRUE(late.WaitFor("zembrix/den/availability", "offline"));
    EXPECT_FALSE(bridge_.connected());
}

// Stopped the moment after it started (a runner ended by its service manager at once): a press
// queued meanwhile still goes out, and the node says offline.
TEST_F(BridgeFixture, APressQueuedBeforeTheFirstConnectionGoesOutAtTheStop) {
    TestBroker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/den/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    bridge_.Start(Options(broker.url()));
    Press(1, 1000);
    bridge_.Stop();
    EXPECT_TRUE(live.WaitFor("zembrix/den/button",
                             R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press"})"));
    EXPECT_TRUE(live.WaitFor("zembrix/den/availability", "offline"));
}

// The broker away: presses queue up to the limit, the oldest dropped and counted; when it comes
// back the bridge finds it by itself and sends what is left.
TEST_F(BridgeFixture, QueueKeepsTheNewestWhileTheBrokerIsAway) {
    TestBroker broker(folder_.path());
    bridge_.Start(Options(broker.url()));
    ASSERT_TRUE(reports_.WaitForReport("MQTT: cannot connect to mqtt://127.0.0.1:"));
    const size_t extra = 44;
    for (size_t i = 0; i < MqttBridge::kQueueLimit + extra; ++i) Press(0, 1000 + i * 108);
    EXPECT_EQ(bridge_.droppedPresses(), extra);

    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/den/button"});
    ASSERT_TRUE(live.WaitSubscribed());
    ASSERT_TRUE(reports_.WaitForReport("MQTT: connected", 15s));
    ASSERT_TRUE(
        live.WaitFor([](const auto& m) { return m.payload.find("\"repeat\":299") != std::string::npos; }));
    const auto buttons = live.messages();
    ASSERT_EQ(buttons.size(), MqttBridge::kQueueLimit);
    EXPECT_EQ(Json::parse(buttons.front().payload)["repeat"], 44);
    const std::vector<std::string> reports = reports_.reports();
    EXPECT_NE(reports.back().find("(44 presses dropped)"), std::string::npos) << reports.back();
}

// Each reason is told once, however often the bridge tries again; a new reason is told again.
TEST_F(BridgeFixture, ConnectionFailuresAreToldOnceWithTheirReason) {
    const int port = testing::FreeLocalPort();
    bridge_.Start(Options("mqtt://127.0.0.1:" + std::to_string(port)));
    std::this_thread::sleep_for(3500ms);  // attempts at 0, 1 and 3 s
    EXPECT_EQ(reports_.reports(), std::vector<std::string>{"MQTT: cannot connect to mqtt://127.0.0.1:" +
                                                           std::to_string(port) + ": Connection refused"});

    bridge_.Start(Options("mqtt://no-such-broker.invalid"));
    ASSERT_TRUE(reports_.WaitForReport("no-such-broker.invalid", 10s));
    EXPECT_NE(
        reports_.reports().back().find("MQTT: cannot connect to mqtt://no-such-broker.invalid:1883: cannot "
                                       "find the host no-such-broker.invalid"),
        std::string::npos)
        << reports_.reports().back();
}

TEST_F(BridgeFixture, RefusedLoginSaysSoAndTheRightPasswordConnects) {
    TestBroker broker(folder_.path(), {{"alice", "right"}});
    ASSERT_TRUE(broker.Start());
    const std::string url = "mqtt://alice@127.0.0.1:" + std::to_string(broker.port());
    MqttOptions wrong = Options(url);
    wrong.password = "wrong";
    bridge_.Start(wrong);
    ASSERT_TRUE(reports_.WaitForReport("refused"));
    EXPECT_EQ(reports_.reports().back(),
              "MQTT: cannot connect to mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                  ": the broker refused the connection (Connection Refused: not "
                  "authorised.)");
    EXPECT_FALSE(bridge_.connected());

    MqttOptions right = Options(url);
    right.password = "right";
    bridge_.Start(right);
    EXPECT_TRUE(reports_.WaitForReport("MQTT: connected"));
}

// mqtts:// trusts the system's CA store: a broker whose certificate no authority there signed is a
// TLS failure with OpenSSL's reason; once its authority is trusted (SSL_CERT_FILE), it connects.
TEST_F(BridgeFixture, TlsChecksTheBrokerCertificate) {
    const std::string dir = folder_.path();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
        "subjectAltName=DNS:localhost -keyout " +
        dir + "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const int port = testing::FreeLocalPort();
    {
        std::ofstream config(dir + "/tls.conf");
        config << testing::BrokerUserLine() << "listener " << port
               << " 127.0.0.1\nallow_anonymous true\ncertfile " << dir << "/cert.pem\nkeyfile " << dir
               << "/key.pem\n";
    }
    const std::string url = "mqtts://localhost:" + std::to_string(port);
    zembrix::e2e::ChildProcess broker({"/usr/sbin/mosquitto", "-c", dir + "/tls.conf"}, 2);
    for (int tries = 0; tries < 300 && !testing::PortAccepts(port); ++tries)
        std::this_thread::sleep_for(10ms);

    bridge_.Start(Options(url));
    ASSERT_TRUE(reports_.WaitForReport("TLS failed"));
    EXPECT_NE(reports_.reports().back().find("certificate verify failed"), std::string::npos)
        << reports_.reports().back();
    bridge_.Stop();

    ::setenv("SSL_CERT_FILE", (dir + "/cert.pem").c_str(), 1);
    bridge_.Start(Options(url));
    EXPECT_TRUE(reports_.WaitForReport("MQTT: connected to mqtts://localhost:"));
    bridge_.Stop();
    ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace zembrix::actions
