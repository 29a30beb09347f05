#include "runtime/mqtt_setup.h"

#include <algorithm>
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
    MqttArguments arguments{args.Value("--mqtt"), args.Value("--mqtt-node"), {}};
    const std::vector<std::string>& all = args.args();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] != kMqttReceiverOption) continue;
        if (i + 1 >= all.size() || all[i + 1].rfind("--", 0) == 0 || all[i + 1].empty()) {
            std::fprintf(stderr, "zembrix: %s needs KIND:TOPIC[=NAME]\n", kMqttReceiverOption);
            return std::nullopt;
        }
        std::string error;
        std::optional<model::NetworkReceiver> receiver = ParseMqttReceiverArgument(all[++i], error);
        if (!receiver) {
            std::fprintf(stderr, "zembrix: %s %s: %s\n", kMqttReceiverOption, all[i].c_str(), error.c_str());
            return std::nullopt;
        }
        arguments.receivers.push_back(std::move(*receiver));
    }
    return arguments;
}

std::optional<model::NetworkReceiver> ParseMqttReceiverArgument(const std::string& text, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "expected KIND:TOPIC[=NAME]";
        return std::nullopt;
    }
    const std::optional<model::NetworkReceiverKind> kind =
        model::ParseNetworkReceiverKind(text.substr(0, colon));
    if (!kind) {
        error = "the kind is none of " + model::NetworkReceiverKindNames();
        return std::nullopt;
    }
    std::string topic = text.substr(colon + 1);
    std::string name;
    if (const size_t equals = topic.find('='); equals != std::string::npos) {
        name = topic.substr(equals + 1);
        topic.resize(equals);
    }
    if (name.empty()) {
        const size_t last = topic.rfind('/');
        const size_t before =
            last == std::string::npos || last == 0 ? std::string::npos : topic.rfind('/', last - 1);
        name = last == std::string::npos
                   ? topic
                   : topic.substr(before == std::string::npos ? 0 : before + 1,
                                  last - (before == std::string::npos ? 0 : before + 1));
        if (name.empty()) name = topic;
    }
    model::NetworkReceiver receiver{name, *kind, topic};
    error = model::NetworkReceiverProblem(receiver);
    if (!error.empty()) return std::nullopt;
    return receiver;
}

std::vector<model::NetworkReceiver> NetworkReceiversFor(const MqttArguments& arguments,
                                                        const model::NetworkReceivers& saved) {
    std::vector<model::NetworkReceiver> receivers;
    for (const model::NetworkReceiver& receiver : saved.receivers()) {
        const bool overridden = std::any_of(arguments.receivers.begin(), arguments.receivers.end(),
                                            [&](const auto& r) { return r.name == receiver.name; });
        if (!overridden) receivers.push_back(receiver);
    }
    receivers.insert(receivers.end(), arguments.receivers.begin(), arguments.receivers.end());
    return receivers;
}

actions::MqttRequest MqttRequestFor(const MqttArguments& arguments, const model::Settings& settings) {
    return {arguments.address.value_or(settings.mqttAddress), arguments.node.value_or(settings.mqttNode),
            settings.mqttPasswordFile, settings.mqttPublishDurations, settings.mqttInfraredEntity};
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
