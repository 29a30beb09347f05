#include "runtime/mqtt_setup.h"

#include <gtest/gtest.h>

namespace zembrix::runtime {
namespace {

using model::NetworkReceiver;
using model::NetworkReceiverKind;

TEST(MqttSetupTest, ReceiversOnTheCommandLineAreKindTopicAndName) {
    struct Case {
        const char* text;
        std::optional<NetworkReceiver> receiver;
        const char* error;
    };
    const Case cases[] = {
        {"tasmota:tele/bedroom-ir/RESULT=Bedroom",
         NetworkReceiver{"Bedroom", NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"}, ""},
        {"tasmota:tele/bedroom-ir/RESULT",
         NetworkReceiver{"bedroom-ir", NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"}, ""},
        {"OpenMQTTGateway:home/OMG_ir/IRtoMQTT",
         NetworkReceiver{"OMG_ir", NetworkReceiverKind::OpenMqttGateway, "home/OMG_ir/IRtoMQTT"}, ""},
        {"zembrix:zembrix/htpc/durations=Living room",
         NetworkReceiver{"Living room", NetworkReceiverKind::Zembrix, "zembrix/htpc/durations"}, ""},
        {"infrared:ir", NetworkReceiver{"ir", NetworkReceiverKind::Infrared, "ir"}, ""},
        {"broadlink:x/y", std::nullopt, "the kind is none of tasmota, openmqttgateway, infrared, zembrix"},
        {"tele/bedroom/RESULT", std::nullopt, "expected KIND:TOPIC[=NAME]"},
        {"mqtt:tele/bedroom/RESULT", std::nullopt,
         "the kind is none of tasmota, openmqttgateway, infrared, zembrix"},
        {"nothing", std::nullopt, "expected KIND:TOPIC[=NAME]"},
        {"tasmota:tele/#", std::nullopt, "a + or # in the topic"},
        {"tasmota:=Bedroom", std::nullopt, "no topic"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ParseMqttReceiverArgument(c.text, error), c.receiver) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    // Several on one command line, after the saved ones; the command line's wins a name.
    const CommandLine args({"zembrix", "--mqtt", "mqtt://127.0.0.1", "--mqtt-receiver",
                            "tasmota:tele/a/RESULT=A", "--mqtt-receiver", "infrared:esp/ir=B"});
    const std::optional<MqttArguments> arguments = ReadMqttArguments(args);
    ASSERT_TRUE(arguments);
    model::NetworkReceivers saved;
    std::string problem;
    saved.Add({"B", NetworkReceiverKind::Tasmota, "tele/b/RESULT"}, problem);
    saved.Add({"C", NetworkReceiverKind::Tasmota, "tele/c/RESULT"}, problem);
    const std::vector<NetworkReceiver> all = NetworkReceiversFor(*arguments, saved);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "C");
    EXPECT_EQ(all[1].name, "A");
    EXPECT_EQ(all[2], (NetworkReceiver{"B", NetworkReceiverKind::Infrared, "esp/ir"}));
    EXPECT_FALSE(ReadMqttArguments(CommandLine({"--mqtt-receiver"})));
    EXPECT_FALSE(ReadMqttArguments(CommandLine({"--mqtt-receiver", "bad"})));
}

}  // namespace
}  // namespace zembrix::runtime
