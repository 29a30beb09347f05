#pragma once

#include <string_view>

#include "protocols/remote_file.h"

namespace zembrix::protocols {

// The kernel's ir-keytable keymaps (TOML):
//
//   [[protocols]]
//   name = "tv"
//   protocol = "nec"                 nec (variant nec, necx, nec32), rc5 (rc5, rc5x_20), rc6
//   variant = "nec"                  (rc6_0, rc6_mce), sony (sony12, sony15, sony20), jvc, sharp,
//   [protocols.scancodes]            sanyo, rc-mm (rc-mm-12, rc-mm-24, rc-mm-32), raw
//   0x0408 = "KEY_POWER"
//
//   [[protocols]]
//   protocol = "raw"
//   [[protocols.raw]]
//   keycode = "KEY_MUTE"
//   raw = "+9000 -4500 +560 ..."
//
// Only the parts above are read; a scancode is cut into address and command as the kernel's
// decoder builds it. Buttons are named by their keycode.
RemoteFileContents ReadKeytableToml(std::string_view text);

}  // namespace zembrix::protocols
