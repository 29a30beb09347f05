#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zembrix::app {

using Json = nlohmann::ordered_json;

// A JSON string for text bytes: valid UTF-8 passes unchanged; every byte that is not part of a
// valid UTF-8 sequence (text typed in a one-byte code page) becomes the character of the same
// number (Latin-1), so that no byte is lost or turned into invalid JSON.
Json JsonString(const std::string& bytes);

}  // namespace zembrix::app
