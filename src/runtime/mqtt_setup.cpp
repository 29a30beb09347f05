#include "runtime/mqtt_setup.h"

#include <cstdio>
#include <cstdlib>

namespace zembrix::runtime {

std::optional<MqttArguments> ReadMqttArguments(const CommandLine& args) {
    if (args.MissingValue("--mqtt")) {
        std::fprintf(stderr, "%s\n", kMqttNeedsAddressMessage);
        return std::nullopt;
    }
    if (args.MissingValue("--mqtt-node")) {
        std::fprintf(stderr, "%s\n", kMqttNodeNeedsNameMessage);
        return std::nullopt;
    }
    return MqttArguments{args.Value("--mqtt"), args.Value("--mqtt-node")};
}

actions::MqttRequest MqttRequestFor(const MqttArguments& arguments, const model::Settings& settings) {
    return {arguments.address.value_or(settings.mqttAddress), arguments.node.value_or(settings.mqttNode),
            settings.mqttPasswordFile};
}

actions::MqttBridge::KeyNames DatabaseKeyNames(const model::KeyDatabase& db) {
    return [&db] {
        const auto templates = db.Templates();
        return templates ? templates->names : std::vector<std::string>();
    };
}

void StartMqttBridge(actions::MqttBridge& bridge, const actions::MqttRequest& request,
                     const std::function<void(const std::string&)>& report) {
    const actions::MqttChoice choice = actions::ChooseMqttOptions(
        request, std::getenv(actions::kMqttPasswordVariable), actions::ThisHostName());
    if (!choice.error.empty()) {
        bridge.Stop();
        if (report) report("MQTT: not connecting: " + choice.error);
        return;
    }
    if (choice.options)
        bridge.Start(*choice.options);
    else
        bridge.Stop();
}

}  // namespace zembrix::runtime
