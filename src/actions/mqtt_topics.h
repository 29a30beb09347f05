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
    std::string eventConfig;   // homeassistant/event/NODE/button/config (retained)
    std::string selectConfig;  // homeassistant/select/NODE/group/config (retained)
};

}  // namespace zembrix::actions
