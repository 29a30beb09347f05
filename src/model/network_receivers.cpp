#include "model/network_receivers.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "model/atomic_file.h"
#include "model/tab_separated_lines.h"

namespace zembrix::model {
namespace {

constexpr const char* kHeader =
    "# Zembrix: IR receivers on the network whose codes arrive through the MQTT broker.\r\n"
    "# One receiver a line: Name<TAB>kind<TAB>topic; kind is tasmota, openmqttgateway, infrared or "
    "zembrix.\r\n";
constexpr size_t kFieldCount = 3;

struct KindName {
    NetworkReceiverKind kind;
    const char* name;
};
constexpr std::array<KindName, 4> kKinds{{{NetworkReceiverKind::Tasmota, "tasmota"},
                                          {NetworkReceiverKind::OpenMqttGateway, "openmqttgateway"},
                                          {NetworkReceiverKind::Infrared, "infrared"},
                                          {NetworkReceiverKind::Zembrix, "zembrix"}}};

}  // namespace

const char* NetworkReceiverKindName(NetworkReceiverKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    return "tasmota";
}

std::optional<NetworkReceiverKind> ParseNetworkReceiverKind(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const KindName& k : kKinds)
        if (lower == k.name) return k.kind;
    return std::nullopt;
}

std::string NetworkReceiverKindNames() {
    std::string names;
    for (const KindName& k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

std::string NetworkReceiverProblem(const NetworkReceiver& receiver) {
    if (receiver.name.empty()) return "no name";
    if (receiver.topic.empty()) return "no topic";
    // A wildcard would take in other devices' messages as this receiver's.
    if (receiver.topic.find_first_of("+#") != std::string::npos) return "a + or # in the topic";
    if (receiver.topic.find('\0') != std::string::npos) return "a NUL in the topic";
    return {};
}

const NetworkReceiver* NetworkReceivers::Find(const std::string& name) const {
    auto found =
        std::find_if(receivers_.begin(), receivers_.end(), [&](const auto& r) { return r.name == name; });
    return found == receivers_.end() ? nullptr : &*found;
}

bool NetworkReceivers::Add(const NetworkReceiver& receiver, std::string& problem) {
    problem = NetworkReceiverProblem(receiver);
    if (problem.empty() && Find(receiver.name) != nullptr)
        problem = "a second receiver named " + receiver.name;
    if (!problem.empty()) return false;
    receivers_.push_back(receiver);
    return true;
}

bool NetworkReceivers::Remove(const std::string& name) {
    return std::erase_if(receivers_, [&](const NetworkReceiver& r) { return r.name == name; }) > 0;
}

std::string NetworkReceivers::Text() const {
    std::string text = kHeader;
    for (const NetworkReceiver& r : receivers_)
        text += EscapeField(r.name) + '\t' + NetworkReceiverKindName(r.kind) + '\t' + EscapeField(r.topic) +
                "\r\n";
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

NetworkReceivers NetworkReceivers::Parse(const std::string& text, std::vector<std::string>& problems) {
    NetworkReceivers parsed;
    const auto parseReceiver = [&parsed](const std::string& line) {
        std::string reason;
        const std::optional<std::vector<std::string>> fields = SplitFields(line, kFieldCount, reason);
        if (!fields) return reason;
        const std::optional<NetworkReceiverKind> kind = ParseNetworkReceiverKind((*fields)[1]);
        if (!kind) return "the kind \"" + (*fields)[1] + "\" is none of " + NetworkReceiverKindNames();
        parsed.Add({(*fields)[0], *kind, (*fields)[2]}, reason);
        return reason;
    };
    ParseTabSeparatedLines(text, kHeader, parseReceiver, parsed.keptLines_, problems);
    return parsed;
}

LoadedNetworkReceivers LoadNetworkReceivers(const std::string& path, MessageSink& sink) {
    LoadedNetworkReceivers loaded;
    std::string text;
    const ReadResult read = ReadFile(path, text);
    if (read.status == ReadStatus::kMissing) return loaded;
    if (!read.read()) {
        loaded.writable = false;
        sink.Notify(UnableToReadMessage(path, read.reason) + "; no network receiver is listened to from it");
        return loaded;
    }
    std::vector<std::string> problems;
    loaded.receivers = NetworkReceivers::Parse(text, problems);
    if (problems.empty()) return loaded;
    sink.Notify(NotUnderstoodMessage(path, problems, "used"));
    return loaded;
}

bool SaveNetworkReceivers(const std::string& path, const LoadedNetworkReceivers& loaded, MessageSink& sink) {
    if (!loaded.writable) {
        sink.Notify("Not saved: " + path + " could not be read, and saving would replace what it holds");
        return false;
    }
    if (!WriteFileAtomically(path, loaded.receivers.Text())) {
        sink.Notify("Unable to write " + path);
        return false;
    }
    return true;
}

}  // namespace zembrix::model
