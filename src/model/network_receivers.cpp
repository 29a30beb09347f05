#include "model/network_receivers.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

constexpr const char* kHeader =
    "# Zembrix: IR receivers on the network whose codes arrive through the MQTT broker.\r\n"
    "# One receiver a line: Name<TAB>kind<TAB>topic; kind is tasmota, openmqttgateway, infrared or "
    "zembrix.\r\n";
constexpr size_t kFieldCount = 3;
constexpr size_t kProblemsShown = 5;

struct KindName {
    NetworkReceiverKind kind;
    const char* name;
};
constexpr std::array<KindName, 4> kKinds{{{NetworkReceiverKind::Tasmota, "tasmota"},
                                          {NetworkReceiverKind::OpenMqttGateway, "openmqttgateway"},
                                          {NetworkReceiverKind::Infrared, "infrared"},
                                          {NetworkReceiverKind::Zembrix, "zembrix"}}};

std::string Escape(const std::string& field) {
    std::string out;
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::vector<std::string>> SplitFields(const std::string& line, std::string& reason) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            const char meant = next == '\\'  ? '\\'
                               : next == 't' ? '\t'
                               : next == 'n' ? '\n'
                               : next == 'r' ? '\r'
                                             : 0;
            if (meant == 0) {
                reason = "a backslash not followed by \\, t, n or r";
                return std::nullopt;
            }
            fields.back() += meant;
            ++i;
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() != kFieldCount) {
        reason = std::to_string(fields.size()) + " fields instead of " + std::to_string(kFieldCount);
        return std::nullopt;
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsOurHeaderLine(const std::string& line) {
    for (const std::string& header : Lines(kHeader))
        if (line == header) return true;
    return false;
}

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
        text += Escape(r.name) + '\t' + NetworkReceiverKindName(r.kind) + '\t' + Escape(r.topic) + "\r\n";
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

NetworkReceivers NetworkReceivers::Parse(const std::string& text, std::vector<std::string>& problems) {
    NetworkReceivers parsed;
    const std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || IsOurHeaderLine(line)) continue;
        if (line[0] == '#') {
            parsed.keptLines_.push_back(line);
            continue;
        }
        std::string reason;
        if (std::optional<std::vector<std::string>> fields = SplitFields(line, reason)) {
            const std::optional<NetworkReceiverKind> kind = ParseNetworkReceiverKind((*fields)[1]);
            if (!kind)
                reason = "the kind \"" + (*fields)[1] + "\" is none of " + NetworkReceiverKindNames();
            else
                parsed.Add({(*fields)[0], *kind, (*fields)[2]}, reason);
        }
        if (reason.empty()) continue;
        parsed.keptLines_.push_back(line);
        problems.push_back("line " + std::to_string(n + 1) + " (" + reason + ")");
    }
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
    std::string message = path + ": ";
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        message += (i ? ", " : "") + problems[i];
    if (problems.size() > kProblemsShown)
        message += " and " + std::to_string(problems.size() - kProblemsShown) + " more";
    message += problems.size() == 1 ? " is not understood; it is kept as it is and not used"
                                    : " are not understood; they are kept as they are and not used";
    sink.Notify(message);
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
