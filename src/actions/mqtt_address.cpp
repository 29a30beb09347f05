/*
 * Parses a broker URL of the form mqtt[s]://[USER@]HOST[:PORT] into an MqttAddress and formats one
 * back into text. Each rejected form returns a message saying what is wrong, and the address is
 * set only on success. The default port follows the scheme, and a given port replaces it.
 */
#include "actions/mqtt_address.h"

#include <cctype>

namespace zembrix::actions {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

MqttAddressParse Error(std::string text) { return {std::nullopt, std::move(text)}; }

// Digits only, 1..65535; 0 otherwise.
int PortNumber(std::string_view digits) {
    // More than five digits are rejected before the sum, so int never overflows; "65536" and "0"
    // both give 0.
    if (digits.empty() || digits.size() > 5) return 0;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

}  // namespace

MqttAddressParse ParseMqttAddress(std::string_view text) {
    MqttAddress address;
    if (StartsWithNoCase(text, "mqtts://")) {
        address.tls = true;
        address.port = kMqttTlsPort;
        text.remove_prefix(8);
    } else if (StartsWithNoCase(text, "mqtt://")) {
        text.remove_prefix(7);
    } else {
        return Error("the broker address must start with mqtt:// or mqtts://");
    }
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.find('/') != std::string_view::npos)
        return Error("the broker address has no path after the host");
    const size_t at = text.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = text.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            return Error(
                "a password does not belong in the broker address: give it in ZEMBRIX_MQTT_PASSWORD or a "
                "password file");
        if (user.empty()) return Error("the broker address has an empty user name before @");
        address.user = std::string(user);
        text.remove_prefix(at + 1);
    }
    std::string_view port;
    // A bracketed IPv6 host: "[::1]:1884" gives host ::1 and port 1884; "[::1]:" has an empty port
    // and is rejected.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return Error("the broker address has an unclosed [");
        address.host = std::string(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
        if (!text.empty() && text.front() != ':') return Error("the broker address has text after ]");
        if (!text.empty()) port = text.substr(1);
        if (text.size() == 1) return Error("the broker address has no port number after :");
    } else {
        // Unbracketed hosts split at the first colon, so an IPv6 address must be bracketed: "::1"
        // leaves an empty host and is refused.
        const size_t colon = text.find(':');
        address.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) return Error("the broker address has no port number after :");
        }
    }
    if (address.host.empty()) return Error("the broker address has no host");
    if (!port.empty()) {
        address.port = PortNumber(port);
        if (address.port == 0) return Error("the broker port must be a number from 1 to 65535");
    }
    return {address, {}};
}

std::string MqttAddressText(const MqttAddress& address) {
    // Brackets are put back around any host holding a colon; the user is left out.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + address.host + "]" : address.host;
    return std::string(address.tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(address.port);
}

}  // namespace zembrix::actions
