#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocols/flipper_ir_file.h"
#include "protocols/remote_file.h"

namespace zembrix::protocols {

// LIRC's lircd.conf: one or more "begin remote ... end remote" blocks, each either coded
// ("begin codes": a name and one or more codes a line) or raw ("begin raw_codes": "name KEY" then
// its durations). A coded button is sent as lircd sends it once: header, plead, pre_data with its
// pre pulse/space, the code, post pulse/space with post_data, ptrail, foot; bits most significant
// first (REVERSE: least), SPACE_ENC or the bi-phase RC5/SHIFT_ENC and RC6 encodings (rc6_mask bits
// last twice as long), toggle_bit_mask flipped as lircd flips it before every send; of a button
// with several codes only the first, which is what one press sends. Its carrier is the remote's
// frequency. Gaps, repeat codes and min_repeat only matter to a held button.
RemoteFileContents ReadLircdConf(std::string_view text);

// A raw_codes remote named `remoteName` holding every key.
std::string FormatLircdConf(const std::string& remoteName, const std::vector<ExportedKey>& keys);

}  // namespace zembrix::protocols
