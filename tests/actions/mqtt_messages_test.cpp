#include "actions/mqtt_messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/mqtt_bridge.h"
#include "actions/mqtt_topics.h"
#include "actions/press_repeat_counter.h"

namespace zembrix::actions {
namespace {

using Json = nlohmann::json;

TEST(MqttTopicsTest, NodeNamesAreSafeInTopicsAndDiscoveryIds) {
    const std::pair<const char*, const char*> cases[] = {
        {"living-room", "living-room"},
        {"Living_Room2", "Living_Room2"},
        {"htpc.fritz.box", "htpc_fritz_box"},
        {"a/b+c#d", "a_b_c_d"},
        {"two words", "two_words"},
        {"", "zembrix"},
        {"k\xC3\xBC"
         "che",
         "k__che"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(TopicSafeNodeName(name), safe) << name;

    const MqttTopics topics("bedroom");
    EXPECT_EQ(topics.availability, "zembrix/bedroom/availability");
    EXPECT_EQ(topics.button, "zembrix/bedroom/button");
    EXPECT_EQ(topics.group, "zembrix/bedroom/group");
    EXPECT_EQ(topics.groupSet, "zembrix/bedroom/group/set");
    EXPECT_EQ(topics.eventConfig, "homeassistant/event/bedroom/button/config");
    EXPECT_EQ(topics.selectConfig, "homeassistant/select/bedroom/group/config");
}

TEST(MqttMessagesTest, ButtonMessageIsTheEventWithGroupAndRepeat) {
    EXPECT_EQ(ButtonMessage("Power", "Living room", 0),
              R"({"event_type":"Power","group":"Living room","repeat":0})");
    // Quotes escaped; a Latin-1 name from an old file still makes valid JSON.
    EXPECT_EQ(ButtonMessage("Vol \"+\"", "", 3), R"({"event_type":"Vol \"+\"","group":"","repeat":3})");
    EXPECT_EQ(Json::parse(ButtonMessage("M\xFC"
                                        "de",
                                        "TV", 1))["event_type"],
              "M\xEF\xBF\xBD"
              "de");
}

TEST(MqttMessagesTest, DiscoveryConfigsDescribeOneDevicePerNode) {
    const MqttTopics topics("den");
    const Json event = Json::parse(EventDiscoveryConfig(topics, {"Power", "Mute", "Power"}));
    EXPECT_EQ(event["state_topic"], "zembrix/den/button");
    EXPECT_EQ(event["event_types"], Json::array({"Power", "Mute"}));
    EXPECT_EQ(event["unique_id"], "zembrix_den_button");
    EXPECT_EQ(event["availability_topic"], "zembrix/den/availability");
    EXPECT_EQ(event["device"]["identifiers"], Json::array({"zembrix_den"}));
    EXPECT_EQ(event["device"]["name"], "Zembrix den");

    const Json select = Json::parse(SelectDiscoveryConfig(topics, {"TV", "Music"}));
    EXPECT_EQ(select["state_topic"], "zembrix/den/group");
    EXPECT_EQ(select["command_topic"], "zembrix/den/group/set");
    EXPECT_EQ(select["options"], Json::array({"TV", "Music"}));
    EXPECT_EQ(select["unique_id"], "zembrix_den_group");
    EXPECT_EQ(select["device"], event["device"]);

    // Nothing to offer: the empty retained config that removes the entity.
    EXPECT_EQ(EventDiscoveryConfig(topics, {}), "");
    EXPECT_EQ(SelectDiscoveryConfig(topics, {}), "");
}

// A held button as recognition reports it: codes 108 ms apart count up; a pause of 250 ms or more,
// or another key, starts again.
TEST(PressRepeatCounterTest, CountsTheRepeatsOfOneHold) {
    struct Press {
        int key;
        uint64_t startUs;
        uint64_t endUs;
        int repeat;
    };
    const Press presses[] = {
        {1, 1'000'000, 1'067'000, 0}, {1, 1'108'000, 1'175'000, 1},
        {1, 1'216'000, 1'283'000, 2}, {1, 1'532'000, 1'599'000, 3},  // 249 ms of silence: still the same hold
        {1, 1'849'000, 1'916'000, 0},                                // 250 ms: a new press
        {2, 1'957'000, 2'024'000, 0}, {1, 2'065'000, 2'132'000, 0},
    };
    PressRepeatCounter counter;
    for (const Press& p : presses) EXPECT_EQ(counter.Count(p.key, p.startUs, p.endUs), p.repeat) << p.startUs;
}

TEST(MqttBridgeTest, ReconnectDelayDoublesUpToTenSeconds) {
    const int expected[] = {1, 1, 2, 4, 8, 10, 10, 10};
    for (int failures = 0; failures < 8; ++failures)
        EXPECT_EQ(MqttReconnectDelaySeconds(failures), expected[failures]) << failures;
}

}  // namespace
}  // namespace zembrix::actions
