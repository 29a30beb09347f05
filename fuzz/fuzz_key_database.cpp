#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/key_database_file.h"
#include "null_message_sink.h"

// Any bytes load without a fault. Once written by the program (after one more load, which drops
// the Groups whose records were all unused), the file loads and saves to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zembrix::model;
    static KeyDatabase db;
    zembrix::fuzz::NullMessageSink sink;
    ParseKeyDatabase(std::string_view(reinterpret_cast<const char*>(data), size), db, sink);
    ParseKeyDatabase(FormatKeyDatabase(db), db, sink);
    std::string written = FormatKeyDatabase(db);
    ParseKeyDatabase(written, db, sink);
    if (FormatKeyDatabase(db) != written) std::abort();
    return 0;
}
