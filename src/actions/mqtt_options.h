#pragma once

#include <optional>
#include <string>

#include "actions/mqtt_address.h"

namespace zembrix::actions {

constexpr const char* kMqttPasswordVariable = "ZEMBRIX_MQTT_PASSWORD";

// What the settings file (MQTT, MQTT_NODE, MQTT_PASSWORD_FILE) and the command line (--mqtt,
// --mqtt-node, which win) ask for.
struct MqttRequest {
    std::string address;       // empty: no broker
    std::string node;          // empty: the host name
    std::string passwordFile;  // relative to the data folder
    bool publishDurations = false;
    bool infraredEntity = false;
};

// How the bridge connects.
struct MqttOptions {
    MqttAddress address;
    std::string node;      // topic-safe
    std::string password;  // used only with a user name
    // Publishes the receiver's durations on zembrix/NODE/durations, for Zembrix nodes elsewhere
    // that take this one as a network receiver (kind zembrix).
    bool publishDurations = false;
    // Offers Home Assistant an infrared receiver entity and streams the raw timings to it.
    bool infraredEntity = false;
};

struct MqttChoice {
    std::optional<MqttOptions> options;  // nothing and no error: MQTT is off
    std::string error;                   // why a requested broker is not used
};

// The options for `request`; the password from `passwordVariable` (the environment's
// ZEMBRIX_MQTT_PASSWORD, may be null) or else the first line of the password file.
MqttChoice ChooseMqttOptions(const MqttRequest& request, const char* passwordVariable,
                             const std::string& hostName);

// This machine's host name ("" when it has none).
std::string ThisHostName();

}  // namespace zembrix::actions
