#pragma once

#include <functional>
#include <optional>
#include <string>

#include "actions/mqtt_bridge.h"
#include "actions/mqtt_options.h"
#include "model/key_database.h"
#include "model/settings.h"
#include "runtime/command_line.h"

namespace zembrix::runtime {

constexpr const char* kMqttNeedsAddressMessage =
    "zembrix: --mqtt needs a broker address (mqtt://[USER@]HOST[:PORT])";
constexpr const char* kMqttNodeNeedsNameMessage = "zembrix: --mqtt-node needs a name";

// --mqtt and --mqtt-node of this run, which replace the settings' MQTT and MQTT_NODE.
struct MqttArguments {
    std::optional<std::string> address;
    std::optional<std::string> node;
};

// Nothing, after saying on stderr what is missing, when --mqtt or --mqtt-node has no value.
std::optional<MqttArguments> ReadMqttArguments(const CommandLine& args);

actions::MqttRequest MqttRequestFor(const MqttArguments& arguments, const model::Settings& settings);

// The learned key names for the bridge, from the database's snapshot (any thread).
actions::MqttBridge::KeyNames DatabaseKeyNames(const model::KeyDatabase& db);

// Starts `bridge` for `request` (the password from ZEMBRIX_MQTT_PASSWORD or the password file);
// a request it cannot use is told through `report` ("MQTT: ..."). Nothing happens without an address.
void StartMqttBridge(actions::MqttBridge& bridge, const actions::MqttRequest& request,
                     const std::function<void(const std::string&)>& report);

}  // namespace zembrix::runtime
