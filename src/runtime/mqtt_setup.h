#pragma once

#include <functional>
#include <optional>
#include <string>

#include "actions/mqtt_bridge.h"
#include "actions/mqtt_options.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "model/network_receivers.h"
#include "model/settings.h"
#include "runtime/command_line.h"

namespace zembrix::runtime {

constexpr const char* kMqttNeedsAddressMessage =
    "zembrix: --mqtt needs a broker address (mqtt://[USER@]HOST[:PORT])";
constexpr const char* kMqttNodeNeedsNameMessage = "zembrix: --mqtt-node needs a name";
constexpr const char* kMqttReceiverOption = "--mqtt-receiver";

// --mqtt and --mqtt-node of this run, which replace the settings' MQTT and MQTT_NODE, and the
// receivers on the network that --mqtt-receiver adds for the run.
struct MqttArguments {
    std::optional<std::string> address;
    std::optional<std::string> node;
    std::vector<model::NetworkReceiver> receivers;
};

// KIND:TOPIC[=NAME] ("tasmota:tele/bedroom-ir/RESULT=Bedroom"); without a name, the topic level
// before the last ("bedroom-ir"). Nothing, with the reason in `error`, when it cannot be used.
std::optional<model::NetworkReceiver> ParseMqttReceiverArgument(const std::string& text, std::string& error);

// Nothing, after saying on stderr what is missing or wrong, when --mqtt or --mqtt-node has no
// value or a --mqtt-receiver cannot be used.
std::optional<MqttArguments> ReadMqttArguments(const CommandLine& args);

actions::MqttRequest MqttRequestFor(const MqttArguments& arguments, const model::Settings& settings);

// The receivers of the data folder's NetworkReceivers.txt (as loaded), then those of
// the command line; a name given twice is the command line's.
std::vector<model::NetworkReceiver> NetworkReceiversFor(const MqttArguments& arguments,
                                                        const model::NetworkReceivers& saved);

// The learned key names for the bridge, from the database's snapshot (any thread).
actions::MqttBridge::KeyNames DatabaseKeyNames(const model::KeyDatabase& db);

// Starts `bridge` for `request` (the password from ZEMBRIX_MQTT_PASSWORD or the password file);
// a request it cannot use is told through `report` ("MQTT: ..."). Nothing happens without an address.
void StartMqttBridge(actions::MqttBridge& bridge, const actions::MqttRequest& request,
                     const std::function<void(const std::string&)>& report);

}  // namespace zembrix::runtime
