#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zembrix::actions {

constexpr int kMqttPort = 1883;
constexpr int kMqttTlsPort = 8883;

// Where the broker is: mqtt://[USER@]HOST[:PORT] or mqtts:// for TLS. The password never comes with
// it (it would end up in the settings file and in the process list).
struct MqttAddress {
    bool tls = false;
    std::string user;  // empty: no login
    std::string host;  // an IPv6 address without its brackets
    int port = kMqttPort;

    bool operator==(const MqttAddress&) const = default;
};

struct MqttAddressParse {
    std::optional<MqttAddress> address;
    std::string error;  // why there is none, for "MQTT: <error>"
};

MqttAddressParse ParseMqttAddress(std::string_view text);

// "mqtt://host:1883" (no user): how messages name the broker.
std::string MqttAddressText(const MqttAddress& address);

}  // namespace zembrix::actions
