#include "actions/mqtt_messages.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zembrix::actions {
namespace {

using Json = nlohmann::ordered_json;

std::string Text(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// One device per node, so that two receivers on one broker are two devices.
Json Device(const MqttTopics& topics) {
    return {{"identifiers", Json::array({"zembrix_" + topics.node})},
            {"name", "Zembrix " + topics.node},
            {"manufacturer", "Zembrix"},
            {"model", "IR receiver"}};
}

Json Entity(const MqttTopics& topics, const char* name, const char* object) {
    return {{"name", name},
            {"unique_id", "zembrix_" + topics.node + "_" + object},
            {"availability_topic", topics.availability},
            {"payload_available", "online"},
            {"payload_not_available", "offline"},
            {"device", Device(topics)}};
}

}  // namespace

std::string ButtonMessage(const std::string& keyName, const std::string& groupName, int repeat) {
    return Text(Json{{"event_type", keyName}, {"group", groupName}, {"repeat", repeat}});
}

std::string EventDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& keyNames) {
    if (keyNames.empty()) return {};
    Json config = Entity(topics, "Button", "button");
    config["state_topic"] = topics.button;
    // A name learned twice is one event type.
    std::vector<std::string> types;
    for (const std::string& name : keyNames)
        if (std::find(types.begin(), types.end(), name) == types.end()) types.push_back(name);
    config["event_types"] = types;
    return Text(config);
}

std::string SelectDiscoveryConfig(const MqttTopics& topics, const std::vector<std::string>& groupNames) {
    if (groupNames.empty()) return {};
    Json config = Entity(topics, "Group", "group");
    config["state_topic"] = topics.group;
    config["command_topic"] = topics.groupSet;
    config["options"] = groupNames;
    return Text(config);
}

}  // namespace zembrix::actions
