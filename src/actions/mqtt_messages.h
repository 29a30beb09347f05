#pragma once

#include <string>
#include <vector>

#include "actions/mqtt_topics.h"

namespace zembrix::actions {

// The payloads the bridge publishes, as JSON text. Names come from old files in any encoding: bytes
// that are not UTF-8 become U+FFFD rather than a message the broker or Home Assistant refuses.

// {"event_type": KEY, "group": GROUP, "repeat": N}
std::string ButtonMessage(const std::string& keyName, const std::string& groupName, int repeat);

// Home Assistant's event entity for the node's buttons: event_types = the learned key names. Empty
// when there are no keys: an empty retained config removes the entity.
std::string EventDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& keyNames);

// Home Assistant's select entity for the node's Group in force: options = the Group names. Empty
// when there are no Groups.
std::string SelectDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& groupNames);

}  // namespace zembrix::actions
