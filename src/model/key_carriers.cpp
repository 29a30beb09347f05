#include "model/key_carriers.h"

#include <charconv>

#include "model/atomic_file.h"
#include "model/key_database_file.h"

namespace zembrix::model {

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// One line as the writer writes it: a name, one blank, the frequency; a CR before the LF is taken
// as a line end written elsewhere.
bool ReadLine(std::string_view line, std::string& name, uint32_t& hz) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return false;
    name = std::string(line.substr(0, blank));
    const std::string_view frequency = line.substr(blank + 1);
    for (char c : line)
        if (IsControl(c)) return false;
    const auto [end, error] = std::from_chars(frequency.data(), frequency.data() + frequency.size(), hz);
    return error == std::errc() && end == frequency.data() + frequency.size() && hz != 0 &&
           frequency.front() != '+';
}

}  // namespace

KeyCarriers ParseKeyCarriers(std::string_view text, int* damagedLine) {
    KeyCarriers carriers;
    int damaged = 0;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string name;
        uint32_t hz = 0;
        const bool cut = end == std::string_view::npos;
        if (!cut && (line.empty() || line == "\r")) continue;
        if (ReadLine(line, name, hz) && !cut) {
            carriers[name] = hz;
        } else if (damaged == 0) {
            damaged = number;
        }
    }
    if (damagedLine != nullptr) *damagedLine = damaged;
    return carriers;
}

std::string CarriersDamagedMessage(int line) {
    return std::string("Unable to load ") + kKeyCarriersFileName + ", file is corrupted at line " +
           std::to_string(line);
}

std::string FormatKeyCarriers(const KeyCarriers& carriers) {
    std::string text;
    for (const auto& [name, hz] : carriers) text += name + " " + std::to_string(hz) + "\n";
    return text;
}

KeyCarriers ReadKeyCarriers(const std::string& folder) {
    std::string text;
    ReadWholeFile(DataFilePath(folder, kKeyCarriersFileName), text);
    return ParseKeyCarriers(text);
}

uint32_t CarrierOfKey(const KeyCarriers& carriers, const std::string& keyName) {
    auto it = carriers.find(keyName);
    return it == carriers.end() ? kDefaultCarrierHz : it->second;
}

}  // namespace zembrix::model
