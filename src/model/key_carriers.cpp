#include "model/key_carriers.h"

#include <charconv>
#include <sstream>

#include "model/atomic_file.h"
#include "model/key_database_file.h"

namespace zembrix::model {

KeyCarriers ParseKeyCarriers(std::string_view text) {
    KeyCarriers carriers;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        std::string frequency;
        std::string extra;
        if (!(words >> name >> frequency) || (words >> extra)) continue;
        uint32_t hz = 0;
        const auto [end, error] = std::from_chars(frequency.data(), frequency.data() + frequency.size(), hz);
        if (error == std::errc() && end == frequency.data() + frequency.size() && hz != 0)
            carriers[name] = hz;
    }
    return carriers;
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
