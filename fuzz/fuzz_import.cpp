// One remote file reader (chosen by ZEMBRIX_FUZZ_FORMAT at build time) and the decoder on what it
// reads: neither may crash, and every button must come out learnable.
#include <cstdint>
#include <string>

#include "protocols/flipper_ir_file.h"
#include "protocols/ir_protocol.h"
#include "protocols/keytable_toml_file.h"
#include "protocols/lircd_conf_file.h"
#include "protocols/mode2_text.h"
#include "protocols/pronto_code.h"

using namespace zembrix::protocols;

namespace {

RemoteFileContents Read(std::string_view text) {
#if ZEMBRIX_FUZZ_FORMAT == 1
    return ReadFlipperIrFile(text);
#elif ZEMBRIX_FUZZ_FORMAT == 2
    return ReadLircdConf(text);
#elif ZEMBRIX_FUZZ_FORMAT == 3
    return ReadKeytableToml(text);
#elif ZEMBRIX_FUZZ_FORMAT == 4
    return ReadProntoFile(text, "remote");
#else
    return ReadMode2Text(text, "remote");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RemoteFileContents contents = Read(text);
    for (const ImportedSignal& button : contents.buttons) {
        if (button.durations.empty() || button.durations.size() % 2 != 1) __builtin_trap();
        for (uint32_t d : button.durations)
            if (d == 0) __builtin_trap();
        // A code that decodes encodes back to one that decodes alike.
        if (const std::optional<DecodedSignal> decoded = Decode(button.durations)) {
            const std::optional<Durations> again = Encode(decoded->code);
            if (!again || !Decode(*again) || Decode(*again)->code != decoded->code) __builtin_trap();
        }
    }
    std::string error;
    ReadRemoteFile(text, "remote", error);
    return 0;
}
