#pragma once

#include <string>
#include <string_view>

namespace zembrix::actions {

// A node name as it goes into topics and Home Assistant's discovery ids: letters, digits, _ and -
// stay, anything else (a dot, a blank, / + # which would change the topic) becomes _. An empty name
// is "zembrix".
std::string TopicSafeNodeName(std::string_view name);

// Every topic of one node.
struct MqttTopics {
    explicit MqttTopics(const std::string& node);

    std::string node;
    std::string availability;  // zembrix/NODE/availability: online (retained), offline as the last will
    std::string button;        // zembrix/NODE/button: one JSON message per recognised key
    std::string group;         // zembrix/NODE/group (retained): the Group in force
    std::string groupSet;      // zembrix/NODE/group/set: a Group name makes it active
    std::string events;        // zembrix/NODE/event: every press event (press, repeat, release, ...)
    // zembrix/NODE/trigger/short, .../long, .../double: the key's name, for Home Assistant's device
    // triggers (which compare the payload whole).
    std::string Trigger(const char* eventName) const { return "zembrix/" + node + "/trigger/" + eventName; }
    std::string durations;     // zembrix/NODE/durations: the receiver's durations, for other nodes
    std::string infrared;      // zembrix/NODE/infrared: Home Assistant's infrared receiver state
    std::string deviceConfig;  // homeassistant/device/NODE/config (retained): the whole device
    // Per-entity configs of earlier versions, emptied once the device config takes over.
    std::string eventConfig;   // homeassistant/event/NODE/button/config
    std::string selectConfig;  // homeassistant/select/NODE/group/config
};

}  // namespace zembrix::actions
