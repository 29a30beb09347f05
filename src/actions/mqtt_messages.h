#pragma once

#include <map>
#include <string>
#include <vector>

#include "actions/mqtt_topics.h"
#include "capture/press_event.h"

namespace zembrix::actions {

// The payloads the bridge publishes, as JSON text. Names come from old files in any encoding: bytes
// that are not UTF-8 become U+FFFD rather than a message the broker or Home Assistant refuses.

// {"event_type": KEY, "group": GROUP, "repeat": N}
std::string ButtonMessage(const std::string& keyName, const std::string& groupName, int repeat);

// {"event_type": KEY, "group": GROUP, "repeat": N, "event": "press", "receiver": NAME}: a press
// event; "receiver" only for a receiver on the network.
std::string PressEventMessage(const std::string& keyName, const std::string& groupName,
                              const capture::PressEvent& event);

// What the node offers Home Assistant.
struct DiscoveryCatalog {
    std::vector<std::string> keys;    // the learned key names in key order
    std::vector<std::string> groups;  // the Group names
    bool infrared = false;            // an infrared receiver entity streaming the raw timings

    bool operator==(const DiscoveryCatalog&) const = default;
};

constexpr const char* kOriginName = "Zembrix";
constexpr const char* kOriginVersion = "1.0.0";
constexpr const char* kOriginUrl = "https://zembrix.org";

// The device's components: id -> platform ("event", "select", "device_automation", "infrared").
// A key's three triggers have ids from its name, the same in every run.
std::map<std::string, std::string> DeviceComponents(const DiscoveryCatalog& catalog);

// Home Assistant's device discovery (homeassistant/device/NODE/config): "dev", "o" and "cmps"
// with the event entity, the Group select, one device trigger per key and press type
// (button_short_press / button_long_press / button_double_press, subtype = the key's name) and,
// when asked for, the infrared receiver. `retract` are components published before and gone now:
// each is given with its platform alone, which makes Home Assistant remove it.
std::string DeviceDiscoveryConfig(const MqttTopics& topics, const DiscoveryCatalog& catalog,
                                  const std::map<std::string, std::string>& retract);

// Home Assistant's event entity for the node's buttons: event_types = the learned key names. Empty
// when there are no keys: an empty retained config removes the entity.
std::string EventDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& keyNames);

// Home Assistant's select entity for the node's Group in force: options = the Group names. Empty
// when there are no Groups.
std::string SelectDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& groupNames);

}  // namespace zembrix::actions
