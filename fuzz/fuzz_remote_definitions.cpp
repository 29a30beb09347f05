#include <cstdint>
#include <string>

#include "model/remote_definition_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zembrix::model;
    std::vector<RemoteKey> keys =
        ParseRemoteDefinitions(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string written = FormatRemoteDefinitions(keys);
    // What the writer makes of any keys reads back with the same number of keys and samples.
    std::vector<RemoteKey> again = ParseRemoteDefinitions(written);
    if (again.size() != keys.size()) __builtin_trap();
    for (size_t k = 0; k < keys.size(); ++k)
        if (again[k].samples != keys[k].samples) __builtin_trap();
    return 0;
}
