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
// frequency. Gaps, repeat codes and min_repeat only matter to a held button. Comments are what lircd
// takes for one: a line whose first character is '#', and the rest of a line from a word starting with
// '#'; a button's name may start with '#' ("#", the hash key). An indented comment line, which lircd
// refuses, is passed over.
RemoteFileContents ReadLircdConf(std::string_view text);

// A button name lircd.conf can carry: the words of a line are split at blanks, and a line that
// starts with '#' is a comment, so blanks and control characters become '_', and so does a leading
// '#'; an empty name becomes "Key".
std::string LircdButtonName(const std::string& name);

struct LircdExport {
    std::string text;
    // The keys written under another name than their own: (name, written name).
    std::vector<std::pair<std::string, std::string>> renamed;
};

// A raw_codes remote named `remoteName` holding every key, each under LircdButtonName (with a
// number where two would be alike).
LircdExport FormatLircdConf(const std::string& remoteName, const std::vector<ExportedKey>& keys);

}  // namespace zembrix::protocols
