#include "actions/network_receiver_payload.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zembrix::actions {
namespace {

using Json = nlohmann::json;
using Kind = model::NetworkReceiverKind;
using Content = NetworkPayload::Content;

// Longer than any mark, space or pause a receiver measures as one duration.
constexpr int64_t kLongestTiming = 0x7FFFFFFF;

PayloadReading Refused(std::string why) { return {{}, std::move(why)}; }

PayloadReading Read(NetworkPayload payload) { return {std::move(payload), {}}; }

// Tasmota's own documentation shows the compact RawData bare inside brackets, which is not JSON:
// such a message is read as if the text were quoted.
std::string QuoteBareCompactRawData(std::string_view message) {
    const std::string_view key = "\"RawData\":[";
    const size_t at = message.find(key);
    if (at == std::string_view::npos) return {};
    const size_t start = at + key.size();
    if (start >= message.size() || (message[start] != '+' && message[start] != '-')) return {};
    const size_t end = message.find(']', start);
    if (end == std::string_view::npos) return {};
    for (size_t i = start; i < end; ++i)
        if (!std::isalnum(static_cast<unsigned char>(message[i])) && message[i] != '+' && message[i] != '-')
            return {};
    std::string fixed(message.substr(0, start - 1));
    fixed += '"';
    fixed += message.substr(start, end - start);
    fixed += '"';
    fixed += message.substr(end + 1);
    return fixed;
}

std::optional<Json> ParseJson(std::string_view message, std::string& refusal) {
    Json root = Json::parse(message.begin(), message.end(), nullptr, false);
    if (root.is_discarded()) {
        const std::string fixed = QuoteBareCompactRawData(message);
        if (!fixed.empty()) root = Json::parse(fixed, nullptr, false);
    }
    if (root.is_discarded()) {
        // The parser also refuses text that is not UTF-8.
        refusal = "not JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        refusal = "not a JSON object";
        return std::nullopt;
    }
    return root;
}

// A whole number of µs: an integer, or a finite float without fraction.
std::optional<int64_t> WholeNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// "0x02FD807F", "875849879", or a JSON number.
std::optional<uint64_t> CodeNumber(const Json& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        const int64_t i = value.get<int64_t>();
        return i < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(i));
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view text = value.get_ref<const std::string&>();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t number = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (error != std::errc() || rest != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// A JSON array of signed timings.
std::optional<std::vector<int64_t>> TimingArray(const Json& array, std::string& refusal) {
    if (!array.is_array()) {
        refusal = "the timings are not a list";
        return std::nullopt;
    }
    if (array.size() > kNetworkTimingLimit) {
        refusal =
            std::to_string(array.size()) + " timings (at most " + std::to_string(kNetworkTimingLimit) + ")";
        return std::nullopt;
    }
    std::vector<int64_t> timings;
    timings.reserve(array.size());
    for (const Json& value : array) {
        const std::optional<int64_t> timing = WholeNumber(value);
        if (!timing || *timing == 0 || *timing > kLongestTiming || *timing < -kLongestTiming) {
            refusal = "a timing that is not a whole number of µs: " +
                      value.dump(-1, ' ', false, Json::error_handler_t::replace);
            return std::nullopt;
        }
        timings.push_back(*timing);
    }
    return timings;
}

// Unsigned durations, mark first: a receiver's raw list.
std::optional<std::vector<uint32_t>> AlternatingDurations(const std::vector<int64_t>& timings,
                                                          std::string& refusal) {
    std::vector<uint32_t> durations;
    durations.reserve(timings.size());
    for (int64_t t : timings) {
        if (t < 0) return DurationsFromSignedTimings(timings);  // the list gives the signs itself
        durations.push_back(static_cast<uint32_t>(t));
    }
    if (durations.empty()) refusal = "no timings";
    return durations.empty() ? std::nullopt : std::optional(std::move(durations));
}

// "4534,4432,612,..." as OpenMQTTGateway and Tasmota's old form write it.
std::optional<std::vector<int64_t>> CommaList(std::string_view text) {
    std::vector<int64_t> timings;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        if (i == text.size()) break;
        bool negative = false;
        if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
        int64_t value = 0;
        const auto [rest, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
        if (error != std::errc() || value <= 0 || value > kLongestTiming) return std::nullopt;
        i = static_cast<size_t>(rest - text.data());
        if (i < text.size() && text[i] != ',' && text[i] != ' ') return std::nullopt;
        timings.push_back(negative ? -value : value);
        if (timings.size() > kNetworkTimingLimit) return std::nullopt;
    }
    if (timings.empty()) return std::nullopt;
    return timings;
}

// The durations of a RawData / raw field: a list, the compact form, or a comma-separated text.
std::optional<std::vector<uint32_t>> RawDurations(const Json& raw, std::string& refusal) {
    if (raw.is_array()) {
        std::optional<std::vector<int64_t>> timings = TimingArray(raw, refusal);
        if (!timings) return std::nullopt;
        return AlternatingDurations(*timings, refusal);
    }
    if (!raw.is_string()) {
        refusal = "the raw timings are neither a list nor a text";
        return std::nullopt;
    }
    const std::string& text = raw.get_ref<const std::string&>();
    std::optional<std::vector<int64_t>> timings = ReadCompactRawData(text);
    if (!timings) timings = CommaList(text);
    if (!timings) {
        refusal = "raw timings not understood";
        return std::nullopt;
    }
    std::optional<std::vector<uint32_t>> durations = AlternatingDurations(*timings, refusal);
    if (!durations) refusal = "raw timings not understood";
    return durations;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string HexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// IRremoteESP8266's NEC repeat frame: no bits, every bit of the value set.
bool IsRepeatCode(const ReceivedCode& code) { return code.bits == 0 || code.data == UINT64_MAX; }

PayloadReading ReadTasmota(const Json& root) {
    const auto ir = root.find("IrReceived");
    if (ir == root.end()) return Read({});
    if (!ir->is_object()) return Refused("IrReceived is not an object");
    NetworkPayload payload;
    std::string refusal;
    const auto protocol = ir->find("Protocol");
    if (protocol != ir->end() && !protocol->is_string()) return Refused("Protocol is not a text");
    const std::string name = protocol != ir->end() ? Upper(protocol->get<std::string>()) : "";
    bool repeat = false;
    if (const auto r = ir->find("Repeat"); r != ir->end()) {
        const std::optional<int64_t> count =
            r->is_boolean() ? std::optional<int64_t>(r->get<bool>()) : WholeNumber(*r);
        if (!count || *count < 0) return Refused("Repeat is not a count");
        repeat = *count > 0;
    }
    if (const auto raw = ir->find("RawData"); raw != ir->end()) {
        std::optional<std::vector<uint32_t>> durations = RawDurations(*raw, refusal);
        if (!durations) return Refused(refusal);
        payload.content = Content::Timings;
        payload.durations = std::move(*durations);
        return Read(std::move(payload));
    }
    if (name.empty()) return Refused("no Protocol");
    if (name == "UNKNOWN") {
        const auto hash = ir->find("Hash");
        const auto data = ir->find("Data");
        const auto& named = hash != ir->end() ? hash : data;
        if (named == ir->end()) return Refused("an UNKNOWN frame without Hash");
        const std::optional<uint64_t> value = CodeNumber(*named);
        if (!value) return Refused("Hash is not a number");
        payload.content = Content::Hash;
        payload.hash = HexText(*value);
        return Read(std::move(payload));
    }
    const auto bits = ir->find("Bits");
    const auto data = ir->find("Data");
    if (bits == ir->end() || data == ir->end()) return Refused("Bits or Data missing");
    const std::optional<int64_t> bitCount = WholeNumber(*bits);
    const std::optional<uint64_t> value = CodeNumber(*data);
    if (!bitCount || *bitCount < 0 || *bitCount > 64) return Refused("Bits is not a bit count");
    if (!value) return Refused("Data is not a number");
    payload.code = {name, static_cast<unsigned>(*bitCount), *value};
    payload.repeat = repeat;
    payload.content = repeat && IsRepeatCode(payload.code) ? Content::RepeatFrame : Content::Code;
    return Read(std::move(payload));
}

// OpenMQTTGateway's protocol numbers (IRremoteESP8266's) for messages without protocol_name.
std::string OpenMqttGatewayProtocolName(int64_t number) {
    switch (number) {
        case 1:
            return "RC5";
        case 2:
            return "RC6";
        case 3:
            return "NEC";
        case 4:
            return "SONY";
        case 6:
            return "JVC";
        case 7:
            return "SAMSUNG";
        case 23:
            return "RC5X";
        case -1:
            return "UNKNOWN";
        default:
            return {};
    }
}

PayloadReading ReadOpenMqttGateway(const Json& root) {
    NetworkPayload payload;
    std::string refusal;
    if (const auto raw = root.find("raw"); raw != root.end()) {
        std::optional<std::vector<uint32_t>> durations = RawDurations(*raw, refusal);
        if (!durations) return Refused(refusal);
        payload.content = Content::Timings;
        payload.durations = std::move(*durations);
        return Read(std::move(payload));
    }
    std::string name;
    if (const auto n = root.find("protocol_name"); n != root.end()) {
        if (!n->is_string()) return Refused("protocol_name is not a text");
        name = Upper(n->get<std::string>());
    } else if (const auto p = root.find("protocol"); p != root.end()) {
        const std::optional<int64_t> number = WholeNumber(*p);
        if (!number) return Refused("protocol is not a number");
        name = OpenMqttGatewayProtocolName(*number);
        if (name.empty()) name = "#" + std::to_string(*number);
    } else {
        return Refused("no protocol");
    }
    // The hex text keeps every bit of a long value a JSON reader might round.
    const auto hex = root.find("hex");
    const auto value = hex != root.end() ? hex : root.find("value");
    if (value == root.end()) return Refused("no value");
    const std::optional<uint64_t> number = CodeNumber(*value);
    if (!number) return Refused("value is not a number");
    if (name == "UNKNOWN") {
        payload.content = Content::Hash;
        payload.hash = HexText(*number);
        return Read(std::move(payload));
    }
    const auto bits = root.find("bits");
    if (bits == root.end()) return Refused("no bits");
    const std::optional<int64_t> bitCount = WholeNumber(*bits);
    if (!bitCount || *bitCount < 0 || *bitCount > 64) return Refused("bits is not a bit count");
    payload.code = {name, static_cast<unsigned>(*bitCount), *number};
    payload.content = IsRepeatCode(payload.code) ? Content::RepeatFrame : Content::Code;
    return Read(std::move(payload));
}

PayloadReading ReadInfrared(const Json& root) {
    const auto timings = root.find("timings");
    if (timings == root.end()) return Refused("no timings");
    if (const auto modulation = root.find("modulation");
        modulation != root.end() && !modulation->is_null() && !WholeNumber(*modulation))
        return Refused("modulation is not a number");
    std::string refusal;
    std::optional<std::vector<int64_t>> signed_ = TimingArray(*timings, refusal);
    if (!signed_) return Refused(refusal);
    std::optional<std::vector<uint32_t>> durations = DurationsFromSignedTimings(*signed_);
    if (!durations || durations->empty()) return Refused("no mark among the timings");
    NetworkPayload payload;
    payload.content = Content::Timings;
    payload.durations = std::move(*durations);
    return Read(std::move(payload));
}

PayloadReading ReadZembrix(const Json& root) {
    const auto list = root.find("durations");
    if (list == root.end()) return Refused("no durations");
    std::string refusal;
    std::optional<std::vector<int64_t>> timings = TimingArray(*list, refusal);
    if (!timings) return Refused(refusal);
    NetworkPayload payload;
    for (int64_t t : *timings) {
        if (t <= 0) return Refused("a duration that is not positive");
        payload.durations.push_back(static_cast<uint32_t>(t));
    }
    if (payload.durations.empty()) return Refused("no durations");
    payload.content = Content::Timings;
    return Read(std::move(payload));
}

uint64_t ReverseBits(uint64_t value, unsigned bits) {
    uint64_t reversed = 0;
    for (unsigned i = 0; i < bits; ++i) reversed |= ((value >> i) & 1) << (bits - 1 - i);
    return reversed;
}

}  // namespace

PayloadReading ReadNetworkPayload(model::NetworkReceiverKind kind, std::string_view message) {
    if (message.size() > kNetworkPayloadLimit)
        return Refused(std::to_string(message.size()) + " bytes (at most " +
                       std::to_string(kNetworkPayloadLimit) + ")");
    std::string refusal;
    const std::optional<Json> root = ParseJson(message, refusal);
    if (!root) return Refused(refusal);
    switch (kind) {
        case Kind::Tasmota:
            return ReadTasmota(*root);
        case Kind::OpenMqttGateway:
            return ReadOpenMqttGateway(*root);
        case Kind::Infrared:
            return ReadInfrared(*root);
        case Kind::Zembrix:
            return ReadZembrix(*root);
    }
    return Refused("unknown kind");
}

std::optional<std::vector<int64_t>> ReadCompactRawData(std::string_view text) {
    std::vector<int64_t> timings;
    std::vector<int64_t> named;  // A, B, C... in the order they were written out
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '+' || c == '-') {
            int64_t value = 0;
            const auto [rest, error] = std::from_chars(text.data() + i + 1, text.data() + text.size(), value);
            if (error != std::errc() || value <= 0 || value > kLongestTiming) return std::nullopt;
            i = static_cast<size_t>(rest - text.data());
            named.push_back(value);
            timings.push_back(c == '+' ? value : -value);
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            const bool mark = std::isupper(static_cast<unsigned char>(c));
            const size_t index = static_cast<size_t>(std::toupper(static_cast<unsigned char>(c)) - 'A');
            if (index >= named.size()) return std::nullopt;
            timings.push_back(mark ? named[index] : -named[index]);
            ++i;
        } else {
            return std::nullopt;
        }
        if (timings.size() > kNetworkTimingLimit) return std::nullopt;
    }
    if (timings.empty()) return std::nullopt;
    return timings;
}

std::optional<std::vector<uint32_t>> DurationsFromSignedTimings(const std::vector<int64_t>& timings) {
    std::vector<uint32_t> durations;
    bool lastMark = false;
    for (int64_t t : timings) {
        if (t == 0 || t > kLongestTiming || t < -kLongestTiming) return std::nullopt;
        const bool mark = t > 0;
        if (durations.empty() && !mark) continue;
        const uint64_t length = static_cast<uint64_t>(mark ? t : -t);
        if (!durations.empty() && mark == lastMark) {
            durations.back() =
                static_cast<uint32_t>(std::min<uint64_t>(durations.back() + length, kLongestTiming));
        } else {
            durations.push_back(static_cast<uint32_t>(length));
        }
        lastMark = mark;
    }
    return durations;
}

std::optional<ReceivedIrCode> IrCodeOf(const ReceivedCode& received) {
    const std::string& p = received.protocol;
    const uint64_t data = received.data;
    const unsigned bits = received.bits;
    // NEC, Samsung, Sony and JVC send the lowest bit of each field first; the reversed value has
    // the first bit sent as its lowest, as this program's decoders read them.
    if ((p == "NEC" || p == "NEC_LIKE") && bits == 32) {
        const uint64_t v = ReverseBits(data, 32);
        const uint32_t a = v & 0xFF, na = (v >> 8) & 0xFF, c = (v >> 16) & 0xFF, nc = (v >> 24) & 0xFF;
        if (na == (~a & 0xFF) && nc == (~c & 0xFF)) return ReceivedIrCode{{"NEC", a, c}, std::nullopt};
        return ReceivedIrCode{{"NECext", static_cast<uint32_t>(v & 0xFFFF), static_cast<uint32_t>(v >> 16)},
                              std::nullopt};
    }
    if (p == "SAMSUNG" && bits == 32) {
        const uint64_t v = ReverseBits(data, 32);
        const uint32_t a = v & 0xFF, a2 = (v >> 8) & 0xFF, c = (v >> 16) & 0xFF, nc = (v >> 24) & 0xFF;
        if (a != a2 || nc != (~c & 0xFF)) return std::nullopt;
        return ReceivedIrCode{{"Samsung32", a, c}, std::nullopt};
    }
    if ((p == "SONY" || p == "SONY_38K") && (bits == 12 || bits == 15 || bits == 20)) {
        const uint64_t v = ReverseBits(data, bits);
        const char* name = bits == 12 ? "SIRC" : bits == 15 ? "SIRC15" : "SIRC20";
        return ReceivedIrCode{{name, static_cast<uint32_t>(v >> 7), static_cast<uint32_t>(v & 0x7F)},
                              std::nullopt};
    }
    if (p == "JVC" && bits == 16) {
        const uint64_t v = ReverseBits(data, 16);
        return ReceivedIrCode{{"JVC", static_cast<uint32_t>(v & 0xFF), static_cast<uint32_t>(v >> 8)},
                              std::nullopt};
    }
    // RC5 and RC6 are sent highest bit first, with the toggle bit inside the value.
    if ((p == "RC5" || p == "RC5X") && (bits == 12 || bits == 13)) {
        uint32_t command = data & 0x3F;
        if (bits == 13 && ((data >> 12) & 1)) command |= 0x40;
        const uint32_t address = (data >> 6) & 0x1F;
        return ReceivedIrCode{{command >= 0x40 ? "RC5X" : "RC5", address, command}, ((data >> 11) & 1) != 0};
    }
    if (p == "RC6" && bits == 20)
        return ReceivedIrCode{
            {"RC6", static_cast<uint32_t>((data >> 8) & 0xFF), static_cast<uint32_t>(data & 0xFF)},
            ((data >> 16) & 1) != 0};
    if (p == "RC6" && bits == 36) {
        const uint32_t payload = static_cast<uint32_t>(data & 0xFFFFFFFF);
        if ((payload >> 16) != 0x800F) return std::nullopt;
        return ReceivedIrCode{{"RC6MCE", 0x800F, payload & 0x7FFF}, ((payload >> 15) & 1) != 0};
    }
    return std::nullopt;
}

std::string ZembrixDurationsMessage(const std::vector<uint32_t>& durations) {
    return Json{{"durations", durations}}.dump();
}

std::string InfraredTimingsMessage(const std::vector<uint32_t>& durations, bool firstIsMark) {
    Json timings = Json::array();
    bool mark = firstIsMark;
    for (uint32_t d : durations) {
        if (mark || !timings.empty())
            timings.push_back(mark ? static_cast<int64_t>(d) : -static_cast<int64_t>(d));
        mark = !mark;
    }
    return Json{{"timings", timings}, {"modulation", 38000}}.dump();
}

}  // namespace zembrix::actions
