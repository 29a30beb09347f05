// The bridge with Home Assistant's device discovery and receivers on the network, against Debian's
// mosquitto broker on a free local port.
#include <gtest/gtest.h>

#include <condition_variable>
#include <nlohmann/json.hpp>

#include "../model/temp_folder.h"
#include "actions/database_group_control.h"
#include "actions/mqtt_bridge.h"
#include "model/key_database.h"
#include "mqtt_test_broker.h"
#include "protocols/ir_protocol.h"

namespace zembrix::actions {
namespace {

using namespace std::chrono_literals;
using capture::PressEvent;
using capture::PressEventKind;
using testing::TestBroker;
using testing::TestSubscriber;
using Json = nlohmann::json;
using Message = TestSubscriber::Message;

// What the bridge hands on and reports, for the checks.
class Heard {
  public:
    void Event(const PressEvent& event) {
        Add([&] { events_.push_back(event); });
    }
    void Report(const std::string& text) {
        Add([&] { reports_.push_back(text); });
    }
    bool WaitForEvents(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    }
    bool WaitForReport(const std::string& part) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] {
            return std::any_of(reports_.begin(), reports_.end(),
                               [&](const std::string& r) { return r.find(part) != std::string::npos; });
        });
    }
    std::vector<PressEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    template <typename Change>
    void Add(Change change) {
        std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PressEvent> events_;
    std::vector<std::string> reports_;
};

class NetworkBridgeFixture : public ::testing::Test {
  protected:
    NetworkBridgeFixture() {
        db_.AppendKey("Power", protocols::Encode("NEC", 0x40, 0x01).value());
        db_.AppendKey("Mute", protocols::Encode("NEC", 0x40, 0x02).value());
        db_.AppendKey("Vol+", protocols::Encode("RC5", 0x00, 0x10).value());
        db_.AddGroup("TV");
        db_.AddGroup("Music");
        active_.activeTolerance.store(20);
        // As the runtime does: a network press runs the Entries and reaches every consumer, the
        // bridge among them.
        bridge_.EnableNetworkReceivers(db_, active_, [this](const PressEvent& event) {
            heard_.Event(event);
            bridge_.OnPressEvent(event);
        });
        bridge_.UsePressEvents();
    }

    MqttOptions Options(const std::string& url, bool infrared = false) {
        MqttChoice choice = ChooseMqttOptions({url, "den", "", false, infrared}, nullptr, "host");
        EXPECT_TRUE(choice.options) << choice.error;
        return choice.options.value_or(MqttOptions{});
    }

    zembrix::testing::TempFolder folder_;
    model::KeyDatabase db_;
    model::ActiveValues active_;
    DatabaseGroupControl groups_{db_};
    Heard heard_;
    MqttBridge bridge_{groups_,
                       [this] { return db_.Templates()->names; },
                       {[this](const std::string& text) { heard_.Report(text); }, nullptr}};
};

// The components of a device config whose platform is all there is: the retracted ones.
std::vector<std::string> Retracted(const Json& config) {
    std::vector<std::string> ids;
    for (const auto& [id, component] : config["cmps"].items())
        if (component.size() == 1) ids.push_back(id);
    return ids;
}

// The device triggers of a device config: "type subtype topic payload", sorted.
std::vector<std::string> Triggers(const Json& config) {
    std::vector<std::string> triggers;
    for (const auto& [id, c] : config["cmps"].items()) {
        if (c["p"] != "device_automation" || c.size() == 1) continue;
        EXPECT_EQ(c["automation_type"], "trigger") << id;
        triggers.push_back(c["type"].get<std::string>() + " " + c["subtype"].get<std::string>() + " " +
                           c["topic"].get<std::string>() + " " + c["payload"].get<std::string>());
    }
    std::sort(triggers.begin(), triggers.end());
    return triggers;
}

std::vector<std::string> ExpectedTriggers(const std::vector<std::string>& keys) {
    std::vector<std::string> triggers;
    for (const std::string& key : keys)
        for (const char* type : {"short", "long", "double"})
            triggers.push_back("button_" + std::string(type) + "_press " + key + " zembrix/den/trigger/" +
                               type + " " + key);
    std::sort(triggers.begin(), triggers.end());
    return triggers;
}

TEST_F(NetworkBridgeFixture, HomeAssistantSeesOneDeviceWithEveryKeyTriggerAndRetraction) {
    TestBroker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    // An earlier version's per-entity configs, and an earlier run's device config with a key since
    // deleted, left retained on the broker.
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "homeassistant/event/den/button/config",
                                     R"({"name":"Button"})", true));
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "homeassistant/select/den/group/config",
                                     R"({"name":"Group"})", true));
    ASSERT_TRUE(testing::PublishOnce(
        broker.port(), "homeassistant/device/den/config",
        R"({"dev":{"ids":["zembrix_den"]},"o":{"name":"Zembrix"},"cmps":{"key_Old_short":{"p":"device_automation","automation_type":"trigger","topic":"zembrix/den/trigger/short","payload":"Old","type":"button_short_press","subtype":"Old"}}})",
        true));
    // Home Assistant's subscription.
    TestSubscriber ha(broker.port(), {"homeassistant/#"});
    ASSERT_TRUE(ha.WaitSubscribed());
    bridge_.Start(Options(broker.url(), true));

    auto config = ha.WaitFor([](const Message& m) {
        return m.topic == "homeassistant/device/den/config" && !m.retained &&
               m.payload.find("key_Old_short") != std::string::npos;
    });
    ASSERT_TRUE(config);
    Json device = Json::parse(config->payload);
    EXPECT_EQ(device["dev"]["ids"], Json::array({"zembrix_den"}));
    EXPECT_EQ(device["o"]["name"], "Zembrix");
    EXPECT_TRUE(device["o"].contains("sw"));
    EXPECT_TRUE(device["o"].contains("url"));
    EXPECT_EQ(device["avty_t"], "zembrix/den/availability");
    const Json& cmps = device["cmps"];
    EXPECT_EQ(cmps["button"]["p"], "event");
    EXPECT_EQ(cmps["button"]["state_topic"], "zembrix/den/button");
    EXPECT_EQ(cmps["button"]["event_types"], Json::array({"Power", "Mute", "Vol+"}));
    EXPECT_EQ(cmps["group"]["p"], "select");
    EXPECT_EQ(cmps["group"]["options"], Json::array({"TV", "Music"}));
    EXPECT_EQ(cmps["group"]["command_topic"], "zembrix/den/group/set");
    EXPECT_EQ(cmps["infrared"]["p"], "infrared");
    EXPECT_EQ(cmps["infrared"]["schema"], "receiver");
    EXPECT_EQ(Triggers(device), ExpectedTriggers({"Power", "Mute", "Vol+"}));
    EXPECT_EQ(Retracted(device), std::vector<std::string>{"key_Old_short"});
    // The per-entity configs are emptied (which removes them from the broker and Home Assistant).
    EXPECT_TRUE(ha.WaitFor("homeassistant/event/den/button/config", ""));
    EXPECT_TRUE(ha.WaitFor("homeassistant/select/den/group/config", ""));

    // A key deleted: its triggers are retracted and it leaves the event types.
    ha.Clear();
    db_.DeleteKey(1);
    config = ha.WaitFor([](const Message& m) {
        return m.topic == "homeassistant/device/den/config" && m.payload.find("Mute") != std::string::npos;
    });
    ASSERT_TRUE(config);
    device = Json::parse(config->payload);
    EXPECT_EQ(device["cmps"]["button"]["event_types"], Json::array({"Power", "Vol+"}));
    EXPECT_EQ(Triggers(device), ExpectedTriggers({"Power", "Vol+"}));
    std::vector<std::string> retracted = Retracted(device);
    ASSERT_EQ(retracted.size(), 3u);
    for (const std::string& id : retracted) EXPECT_NE(id.find("Mute"), std::string::npos) << id;

    // The short, long and double presses reach the device triggers' topics, every event the
    // event topic.
    TestSubscriber live(broker.port(), {"zembrix/den/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    bridge_.OnPressEvent({PressEventKind::Press, 0, 0, 1000, ""});
    bridge_.OnPressEvent({PressEventKind::Release, 0, 0, 2000, ""});
    bridge_.OnPressEvent({PressEventKind::Long, 0, 0, 3000, ""});
    bridge_.OnPressEvent({PressEventKind::Double, 1, 0, 4000, "Bedroom"});
    EXPECT_TRUE(live.WaitFor("zembrix/den/trigger/long", "Power"));
    EXPECT_TRUE(live.WaitFor("zembrix/den/trigger/double", "Vol+"));
    EXPECT_TRUE(live.WaitFor(
        "zembrix/den/event",
        R"({"event_type":"Vol+","group":"TV","repeat":0,"event":"double","receiver":"Bedroom"})"));
    std::vector<std::string> buttons;
    for (const Message& m : live.messages("zembrix/den/button"))
        buttons.push_back(Json::parse(m.payload)["event"]);
    EXPECT_EQ(buttons, std::vector<std::string>{"press"});  // the button topic keeps one per code
    bridge_.Stop();

    // Home Assistant after a restart: the device config alone, no per-entity config.
    TestSubscriber restarted(broker.port(), {"homeassistant/#"});
    ASSERT_TRUE(
        restarted.WaitFor([](const Message& m) { return m.topic == "homeassistant/device/den/config"; }));
    std::this_thread::sleep_for(200ms);
    for (const Message& m : restarted.messages()) EXPECT_EQ(m.topic, "homeassistant/device/den/config");
}

std::string TasmotaCode(const char* data, int repeat = 0) {
    return std::string(R"({"IrReceived":{"Protocol":"NEC","Bits":)") + (repeat ? "0" : "32") +
           R"(,"Data":")" + data + R"(","Repeat":)" + std::to_string(repeat) + "}}";
}

TEST_F(NetworkBridgeFixture, NetworkReceiversPressKeysAndBadMessagesDisturbNothing) {
    TestBroker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/den/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    bridge_.SetNetworkReceivers({{"Bedroom", model::NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"},
                                 {"Esp", model::NetworkReceiverKind::Infrared, "esp/ir/state"}});
    bridge_.Start(Options(broker.url()));
    ASSERT_TRUE(heard_.WaitForReport("MQTT: connected to"));
    // The device's last will, retained: it is offline (and says so once).
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "tele/bedroom-ir/LWT", "Offline", true));
    ASSERT_TRUE(heard_.WaitForReport("MQTT: network receiver Bedroom went offline"));

    // Bad messages on one receiver, each refused and counted.
    std::string megabyte = R"({"timings":[)";
    while (megabyte.size() < 1024 * 1024) megabyte += "9000,-4500,";
    megabyte += "560]}";
    std::string manyTimings = R"({"timings":[560)";
    for (int i = 1; i < 100000; ++i) manyTimings += i % 2 ? ",-560" : ",560";
    manyTimings += "]}";
    const std::string bad[] = {megabyte, "{\"timings\":[9000,-4500,560],\"x\":\"\xFF\"}",
                               R"({"timings":[9000,NaN,560]})", manyTimings,
                               R"({"timings":"9000 -4500 560"})"};
    for (const std::string& message : bad)
        ASSERT_TRUE(testing::PublishOnce(broker.port(), "esp/ir/state", message));

    // The other receiver: Power held with two repeat frames; then Mute from the first receiver's
    // timings.
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "tele/bedroom-ir/RESULT", TasmotaCode("0x02FD807F")));
    ASSERT_TRUE(
        testing::PublishOnce(broker.port(), "tele/bedroom-ir/RESULT", TasmotaCode("0xFFFFFFFFFFFFFFFF", 1)));
    ASSERT_TRUE(
        testing::PublishOnce(broker.port(), "tele/bedroom-ir/RESULT", TasmotaCode("0xFFFFFFFFFFFFFFFF", 1)));
    ASSERT_TRUE(heard_.WaitForEvents(5));  // press, 2 repeats, release, short
    std::string mute = R"({"timings":[)";
    const std::vector<uint32_t> sent = protocols::Encode("NEC", 0x40, 0x02).value();
    for (size_t i = 0; i < sent.size(); ++i)
        mute += (i ? "," : "") + std::to_string(i % 2 ? -int(sent[i]) : int(sent[i]));
    mute += R"(],"modulation":38000})";
    ASSERT_TRUE(testing::PublishOnce(broker.port(), "esp/ir/state", mute));
    ASSERT_TRUE(heard_.WaitForEvents(8));

    std::vector<std::string> events;
    for (const PressEvent& e : heard_.events())
        events.push_back(e.receiver + " " + std::to_string(e.keyIndex) + " " +
                         capture::PressEventName(e.kind) + " " + std::to_string(e.repeat));
    EXPECT_EQ(events,
              (std::vector<std::string>{"Bedroom 0 press 0", "Bedroom 0 repeat 1", "Bedroom 0 repeat 2",
                                        "Bedroom 0 release 2", "Bedroom 0 short 0", "Esp 1 press 0",
                                        "Esp 1 release 0", "Esp 1 short 0"}));
    // Published like a local press, naming its receiver.
    EXPECT_TRUE(live.WaitFor(
        "zembrix/den/button",
        R"({"event_type":"Power","group":"TV","repeat":0,"event":"press","receiver":"Bedroom"})"));
    EXPECT_TRUE(
        live.WaitFor("zembrix/den/button",
                     R"({"event_type":"Mute","group":"TV","repeat":0,"event":"press","receiver":"Esp"})"));

    for (int tries = 0; tries < 100 && bridge_.refusedMessages() < 5; ++tries)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bridge_.refusedMessages(), 5u);
    const std::vector<NetworkReceiverStatus> status = bridge_.networkReceivers();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].messages, 3u);
    EXPECT_TRUE(status[0].offline);
    EXPECT_GT(status[0].lastMessageUnixMs, 0);
    EXPECT_EQ(status[1].refused, 5u);
    // Said once for the receiver, however many came.
    const std::vector<std::string> reports = heard_.reports();
    EXPECT_EQ(
        std::count_if(reports.begin(), reports.end(),
                      [](const std::string& r) { return r.find("Esp sent a message") != std::string::npos; }),
        1);
    EXPECT_TRUE(bridge_.connected());
}

}  // namespace
}  // namespace zembrix::actions

namespace zembrix::actions {
namespace {

// One node publishes what its receiver hears; another takes it as a receiver of kind zembrix, and
// Home Assistant's infrared entity gets the same timings.
TEST_F(NetworkBridgeFixture, ANodesDurationsAreAnotherNodesReceiver) {
    TestBroker broker(folder_.path());
    ASSERT_TRUE(broker.Start());
    TestSubscriber live(broker.port(), {"zembrix/room/#"});
    ASSERT_TRUE(live.WaitSubscribed());
    // The node with the receiver: no keys of its own needed.
    model::KeyDatabase roomDb;
    DatabaseGroupControl roomGroups(roomDb);
    MqttBridge room(roomGroups, [] { return std::vector<std::string>(); }, {});
    MqttChoice choice = ChooseMqttOptions({broker.url(), "room", "", true, true}, nullptr, "host");
    ASSERT_TRUE(choice.options);
    room.Start(*choice.options);
    bridge_.SetNetworkReceivers(
        {{"Living room", model::NetworkReceiverKind::Zembrix, "zembrix/room/durations"}});
    bridge_.Start(Options(broker.url()));
    ASSERT_TRUE(heard_.WaitForReport("MQTT: connected to"));
    for (int tries = 0; tries < 200 && !room.connected(); ++tries) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(room.connected());

    // Mute, as the room's receiver measures it: the pause before it, then the code.
    std::vector<uint32_t> heard = {120000};
    const std::vector<uint32_t> mute = protocols::Encode("NEC", 0x40, 0x02).value();
    heard.insert(heard.end(), mute.begin(), mute.end());
    for (uint32_t d : heard) room.OnDuration(d);

    auto durations = live.WaitFor([](const Message& m) { return m.topic == "zembrix/room/durations"; });
    ASSERT_TRUE(durations);
    EXPECT_EQ(Json::parse(durations->payload)["durations"].get<std::vector<uint32_t>>(), heard);
    auto infrared = live.WaitFor([](const Message& m) { return m.topic == "zembrix/room/infrared"; });
    ASSERT_TRUE(infrared);
    const Json timings = Json::parse(infrared->payload)["timings"];
    ASSERT_EQ(timings.size(), mute.size());  // from the first mark on
    EXPECT_EQ(timings[0], mute[0]);
    EXPECT_EQ(timings[1], -static_cast<int64_t>(mute[1]));

    ASSERT_TRUE(heard_.WaitForEvents(1));
    const PressEvent press = heard_.events().front();
    EXPECT_EQ(press.kind, PressEventKind::Press);
    EXPECT_EQ(press.keyIndex, 1);
    EXPECT_EQ(press.receiver, "Living room");
    room.Stop();
}

}  // namespace
}  // namespace zembrix::actions
