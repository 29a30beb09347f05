#include "actions/mqtt_messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

constexpr const char* kTriggerEvents[] = {"short", "long", "double"};

std::vector<std::string> Distinct(const std::vector<std::string>& names) {
    std::vector<std::string> distinct;
    for (const std::string& name : names)
        if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) distinct.push_back(name);
    return distinct;
}

// A component id from a key name: readable where it can be, told apart by a hash of the whole name
// ("Vol+" and "Vol-" both read Vol_).
std::string KeyComponentId(const std::string& name, const char* event) {
    uint32_t hash = 2166136261u;
    std::string readable;
    for (unsigned char c : name) {
        hash = (hash ^ c) * 16777619u;
        readable += std::isalnum(c) && c < 0x80 ? static_cast<char>(c) : '_';
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08x_", hash);
    return "key_" + readable.substr(0, 32) + suffix + event;
}

}  // namespace

std::string PressEventMessage(const std::string& keyName, const std::string& groupName,
                              const capture::PressEvent& event) {
    Json message{{"event_type", keyName},
                 {"group", groupName},
                 {"repeat", event.repeat},
                 {"event", capture::PressEventName(event.kind)}};
    if (!event.receiver.empty()) message["receiver"] = event.receiver;
    return Text(message);
}

std::map<std::string, std::string> DeviceComponents(const DiscoveryCatalog& catalog) {
    std::map<std::string, std::string> components;
    if (!catalog.keys.empty()) components["button"] = "event";
    if (!catalog.groups.empty()) components["group"] = "select";
    if (catalog.infrared) components["infrared"] = "infrared";
    for (const std::string& key : Distinct(catalog.keys))
        for (const char* event : kTriggerEvents) components[KeyComponentId(key, event)] = "device_automation";
    return components;
}

std::string DeviceDiscoveryConfig(const MqttTopics& topics, const DiscoveryCatalog& catalog,
                                  const std::map<std::string, std::string>& retract) {
    Json config;
    config["dev"] = {{"ids", Json::array({"zembrix_" + topics.node})},
                     {"name", "Zembrix " + topics.node},
                     {"mf", "Zembrix"},
                     {"mdl", "IR receiver"}};
    config["o"] = {{"name", kOriginName}, {"sw", kOriginVersion}, {"url", kOriginUrl}};
    config["avty_t"] = topics.availability;
    config["pl_avail"] = "online";
    config["pl_not_avail"] = "offline";
    Json components = Json::object();
    for (const auto& [id, platform] : retract) components[id] = {{"p", platform}};
    const std::vector<std::string> keys = Distinct(catalog.keys);
    if (!keys.empty()) {
        components["button"] = {{"p", "event"},
                                {"name", "Button"},
                                {"unique_id", "zembrix_" + topics.node + "_button"},
                                {"state_topic", topics.button},
                                {"event_types", keys}};
    }
    if (!catalog.groups.empty()) {
        components["group"] = {{"p", "select"},
                               {"name", "Group"},
                               {"unique_id", "zembrix_" + topics.node + "_group"},
                               {"state_topic", topics.group},
                               {"command_topic", topics.groupSet},
                               {"options", catalog.groups}};
    }
    if (catalog.infrared) {
        components["infrared"] = {{"p", "infrared"},
                                  {"schema", "receiver"},
                                  {"name", "Receiver"},
                                  {"unique_id", "zembrix_" + topics.node + "_infrared"},
                                  {"state_topic", topics.infrared}};
    }
    for (const std::string& key : keys) {
        for (const char* event : kTriggerEvents) {
            components[KeyComponentId(key, event)] = {{"p", "device_automation"},
                                                      {"automation_type", "trigger"},
                                                      {"topic", topics.Trigger(event)},
                                                      {"payload", key},
                                                      {"type", std::string("button_") + event + "_press"},
                                                      {"subtype", key}};
        }
    }
    config["cmps"] = std::move(components);
    config["qos"] = 1;
    return Text(config);
}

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
