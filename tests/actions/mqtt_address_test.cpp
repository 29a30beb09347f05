#include "actions/mqtt_address.h"

#include <gtest/gtest.h>

#include "../model/temp_folder.h"
#include "actions/mqtt_options.h"

namespace zembrix::actions {
namespace {

struct AddressCase {
    const char* text;
    MqttAddress expected;
};

TEST(MqttAddressTest, ReadsSchemeUserHostAndPort) {
    const AddressCase cases[] = {
        {"mqtt://broker.lan", {false, "", "broker.lan", 1883}},
        {"mqtts://broker.lan", {true, "", "broker.lan", 8883}},
        {"MQTT://10.0.0.2:1884/", {false, "", "10.0.0.2", 1884}},
        {"mqtt://alice@broker.lan:2000", {false, "alice", "broker.lan", 2000}},
        {"mqtts://home.assistant@[fd00::1]:8884", {true, "home.assistant", "fd00::1", 8884}},
        {"mqtt://[::1]", {false, "", "::1", 1883}},
    };
    for (const AddressCase& c : cases) {
        const MqttAddressParse parsed = ParseMqttAddress(c.text);
        ASSERT_TRUE(parsed.address) << c.text << ": " << parsed.error;
        EXPECT_EQ(*parsed.address, c.expected) << c.text;
    }
    EXPECT_EQ(MqttAddressText({true, "alice", "fd00::1", 8884}), "mqtts://[fd00::1]:8884");
    EXPECT_EQ(MqttAddressText({false, "", "broker.lan", 1883}), "mqtt://broker.lan:1883");
}

TEST(MqttAddressTest, RefusesWhatItCannotUseWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"broker.lan", "must start with mqtt:// or mqtts://"},
        {"http://broker.lan", "must start with mqtt:// or mqtts://"},
        {"mqtt://", "no host"},
        {"mqtt://:1883", "no host"},
        {"mqtt://alice:secret@broker.lan", "a password does not belong in the broker address"},
        {"mqtt://@broker.lan", "empty user name"},
        {"mqtt://broker.lan:", "no port number"},
        {"mqtt://broker.lan:0", "from 1 to 65535"},
        {"mqtt://broker.lan:65536", "from 1 to 65535"},
        {"mqtt://broker.lan:18x3", "from 1 to 65535"},
        {"mqtt://broker.lan/zembrix", "no path"},
        {"mqtt://[fd00::1", "unclosed ["},
    };
    for (const auto& [text, reason] : cases) {
        const MqttAddressParse parsed = ParseMqttAddress(text);
        EXPECT_FALSE(parsed.address) << text;
        EXPECT_NE(parsed.error.find(reason), std::string::npos) << text << ": " << parsed.error;
    }
}

// The command line and the settings file give the same request; the node defaults to the host
// name; the password comes from the environment first, then the first line of the named file.
TEST(MqttOptionsTest, ChoosesNodeAndPassword) {
    zembrix::testing::TempFolder folder;
    folder.Write("pw", "s3cret\nsecond line\n");

    MqttChoice off = ChooseMqttOptions({}, "ignored", "host");
    EXPECT_FALSE(off.options);
    EXPECT_EQ(off.error, "");

    MqttChoice plain = ChooseMqttOptions({"mqtt://broker", "", ""}, nullptr, "living.room");
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->node, "living_room");
    EXPECT_EQ(plain.options->password, "");

    MqttChoice fromFile =
        ChooseMqttOptions({"mqtt://alice@broker", "Bedroom", folder.File("pw")}, "", "host");
    ASSERT_TRUE(fromFile.options);
    EXPECT_EQ(fromFile.options->node, "Bedroom");
    EXPECT_EQ(fromFile.options->password, "s3cret");

    MqttChoice fromVariable =
        ChooseMqttOptions({"mqtt://alice@broker", "", folder.File("pw")}, "env", "host");
    ASSERT_TRUE(fromVariable.options);
    EXPECT_EQ(fromVariable.options->password, "env");

    MqttChoice missingFile =
        ChooseMqttOptions({"mqtt://alice@broker", "", folder.File("none")}, nullptr, "h");
    EXPECT_FALSE(missingFile.options);
    EXPECT_NE(missingFile.error.find("does not exist"), std::string::npos) << missingFile.error;

    MqttChoice badAddress = ChooseMqttOptions({"tcp://broker", "", ""}, nullptr, "h");
    EXPECT_FALSE(badAddress.options);
    EXPECT_NE(badAddress.error, "");
}

}  // namespace
}  // namespace zembrix::actions
