#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/message_sink.h"

namespace zembrix::model {

constexpr const char* kNetworkReceiversFileName = "NetworkReceivers.txt";

// What a receiver on the network publishes, as named in the file and on the command line.
enum class NetworkReceiverKind {
    Tasmota,          // "tasmota": tele/<device>/RESULT, {"IrReceived":{...}}
    OpenMqttGateway,  // "openmqttgateway": <base>/IRtoMQTT
    Infrared,         // "infrared": {"timings":[9000,-4500,...],"modulation":38000}
    Zembrix,          // "zembrix": another Zembrix node's durations
};

const char* NetworkReceiverKindName(NetworkReceiverKind kind);
// The kind of `name` in any letter case; nothing when no kind has that name.
std::optional<NetworkReceiverKind> ParseNetworkReceiverKind(const std::string& name);
// "tasmota, openmqttgateway, infrared, zembrix"
std::string NetworkReceiverKindNames();

// A receiver elsewhere whose codes arrive through the broker: its name (shown with its presses),
// what it publishes, and the topic it publishes on (no + or # in it).
struct NetworkReceiver {
    std::string name;
    NetworkReceiverKind kind = NetworkReceiverKind::Tasmota;
    std::string topic;

    bool operator==(const NetworkReceiver&) const = default;
};

// Why `receiver` cannot be used (an empty name or topic, a wildcard or a NUL in the topic), empty
// when it can.
std::string NetworkReceiverProblem(const NetworkReceiver& receiver);

// The receivers of NetworkReceivers.txt in file order, and the lines that could not be read: those
// are written back as they were, so that a line of a later version or one damaged by hand is never
// lost by a save.
//
// The file, UTF-8 with CR LF line ends: lines starting with '#' are comments; every other line is
// one receiver, "Name<TAB>kind<TAB>topic"; a tab, a line break or a backslash inside a field is
// written \t, \n, \r or \\. Names are unique.
class NetworkReceivers {
  public:
    const std::vector<NetworkReceiver>& receivers() const { return receivers_; }
    const std::vector<std::string>& keptLines() const { return keptLines_; }

    const NetworkReceiver* Find(const std::string& name) const;
    // Adds `receiver`; false, with the reason in `problem`, when it cannot be used or its name is
    // taken.
    bool Add(const NetworkReceiver& receiver, std::string& problem);
    bool Remove(const std::string& name);

    std::string Text() const;
    // `problems` gets one text per line that was not understood (that line is kept).
    static NetworkReceivers Parse(const std::string& text, std::vector<std::string>& problems);

  private:
    std::vector<NetworkReceiver> receivers_;
    std::vector<std::string> keptLines_;
};

struct LoadedNetworkReceivers {
    NetworkReceivers receivers;
    bool writable = true;  // false: the file exists but could not be read, so it is never replaced
};

// Reads `path`; a missing file is no receivers. The lines not understood, or a file that cannot be
// read, are told to `sink` in one message.
LoadedNetworkReceivers LoadNetworkReceivers(const std::string& path, MessageSink& sink);

// Replaces `path` (whole or not at all); false, with the reason told to `sink`, when it could not be
// written or was not read.
bool SaveNetworkReceivers(const std::string& path, const LoadedNetworkReceivers& loaded, MessageSink& sink);

}  // namespace zembrix::model
