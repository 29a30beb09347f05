#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/key_templates.h"

namespace zembrix::actions::lircd {

// What LIRC programs read from the lircd socket, and the commands they write to it. One line per
// button event: "<code, 16 hex digits> <repeat count, 2 hex digits> <key name> <remote name>\n";
// a command is one line of words, answered by
//   BEGIN / <the command line> / SUCCESS or ERROR / [DATA / <n> / n lines] / END.

constexpr const char* kDefaultRemoteName = "zembrix";
constexpr const char* kReleaseSuffix = "_UP";
// The count that stays once a held button reaches it: clients read two digits.
constexpr unsigned kMaxRepeatCount = 0xff;
// A command line longer than this without its end is refused (and what came of it dropped).
constexpr size_t kMaxCommandLength = 1024;

// The code clients see for learned key `keyIndex`: its scancode when its signal decodes (address
// above command, as the kernel's keymaps write them: NEC 0x04/0x08 is 0x0408), else its index.
uint64_t KeyCode(const model::KeyTemplates& keys, int keyIndex);

// A name as one word of a line: blanks and control characters (which would split or end the line
// for clients) become '_', and an empty name is "_".
std::string WordOf(std::string_view name);

// The remote column of a press: the remote name for the local receiver, "<remote>@<receiver>" for
// one on the network ("zembrix@bedroom"), so that clients (a lircrc's "remote = ...") can tell the
// rooms apart. EventLine makes it one word.
std::string RemoteWord(std::string_view remote, std::string_view receiver);

// "0000000000000003 01 Power zembrix\n"
std::string EventLine(uint64_t code, unsigned repeatCount, std::string_view keyName, std::string_view remote);

// The reply to `commandLine` (echoed as received, without its line end).
std::string Reply(std::string_view commandLine, bool success, const std::vector<std::string>& data = {});
// Sent to every client when the learned keys change: they should ask LIST again.
std::string SighupBroadcast();

struct Command {
    enum class Kind { kVersion, kList, kSendOnce, kSendStart, kSendStop, kUnknown, kMalformed };
    Kind kind = Kind::kUnknown;
    std::vector<std::string> words;  // the arguments after the directive
    std::string error;               // kUnknown, kMalformed: the ERROR reply's text
};

// Parses one command line (without its line end). Directives are case-insensitive, as lircd takes
// them; arguments keep their case.
Command ParseCommand(std::string_view line);

// What the commands answer with, from the learned keys as clients see them.
class CommandAnswers {
  public:
    // Sends `count` copies of the key's code; an empty result is success, else the error text.
    using Transmit = std::function<std::string(const std::string& keyName, int count)>;

    std::string Answer(std::string_view line, const model::KeyTemplates& keys, std::string_view remote) const;
    // Where SEND_ONCE goes; without it SEND_ONCE is answered with kNoTransmitterMessage.
    void SetTransmitter(Transmit transmit) { transmit_ = std::move(transmit); }

  private:
    std::string SendOnce(const Command& command, std::string_view line, const model::KeyTemplates& keys,
                         std::string_view remote) const;

    Transmit transmit_;
};

constexpr const char* kVersionText = "zembrix-1.0.0";
constexpr const char* kNoTransmitterMessage =
    "no transmitter: this LIRC server has no IR transmitter set to send with (zembrix-cli send KEY "
    "--device /dev/lircN sends a learned key from the command line)";
// SEND_START and SEND_STOP: a held send needs a transmitter that repeats until told to stop.
constexpr const char* kNoHeldSendMessage =
    "not supported: Zembrix sends whole codes only; use SEND_ONCE with a count to repeat";

}  // namespace zembrix::actions::lircd
