#include "actions/mqtt_topics.h"

namespace zembrix::actions {

std::string TopicSafeNodeName(std::string_view name) {
    std::string safe;
    for (char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-';
        safe.push_back(kept ? c : '_');
    }
    return safe.empty() ? "zembrix" : safe;
}

MqttTopics::MqttTopics(const std::string& nodeName)
    : node(nodeName),
      availability("zembrix/" + nodeName + "/availability"),
      button("zembrix/" + nodeName + "/button"),
      group("zembrix/" + nodeName + "/group"),
      groupSet("zembrix/" + nodeName + "/group/set"),
      events("zembrix/" + nodeName + "/event"),
      durations("zembrix/" + nodeName + "/durations"),
      infrared("zembrix/" + nodeName + "/infrared"),
      deviceConfig("homeassistant/device/" + nodeName + "/config"),
      eventConfig("homeassistant/event/" + nodeName + "/button/config"),
      selectConfig("homeassistant/select/" + nodeName + "/group/config") {}

}  // namespace zembrix::actions
