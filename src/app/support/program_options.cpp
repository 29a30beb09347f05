#include "program_options.h"

#include <algorithm>

namespace zembrix::app {
namespace {

const OptionSpec* Find(const OptionRules& rules, const std::string& arg) {
    auto found = std::find_if(rules.known.begin(), rules.known.end(),
                              [&arg](const OptionSpec& option) { return arg == option.name; });
    return found == rules.known.end() ? nullptr : &*found;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

std::optional<std::string> FirstUnknownArgument(const runtime::CommandLine& args, const OptionRules& rules) {
    const std::vector<std::string>& all = args.args();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& arg = all[i];
        if (const OptionSpec* option = Find(rules, arg)) {
            if (option->takesValue) ++i;  // a missing value is refused before (HelpOrUnknownOption)
            continue;
        }
        const bool looksLikeOption = arg.size() > 1 && arg[0] == '-';
        if (looksLikeOption || !rules.positionals) return arg;
    }
    return std::nullopt;
}

std::optional<int> HelpOrUnknownOption(const char* program, const runtime::CommandLine& args,
                                       const OptionRules& rules, std::FILE* out, std::FILE* err) {
    // Only in an option's place: "--dir --help" is a folder named so, not a request for help.
    const std::vector<std::string>& all = args.args();
    for (size_t i = 0; i < all.size(); ++i) {
        if (IsHelp(all[i])) {
            std::fputs(rules.usage, out);
            return 0;
        }
        if (const OptionSpec* option = Find(rules, all[i]); option != nullptr && option->takesValue) ++i;
    }
    // Without its value an option would quietly mean its default ("--dir" the current folder).
    std::vector<std::string> withValue;
    for (const OptionSpec& option : rules.known)
        if (option.takesValue) withValue.push_back(option.name);
    if (const std::optional<std::string> missing = args.FirstMissingValue(withValue)) {
        std::fprintf(err, "%s: %s needs a value\n", program, missing->c_str());
        std::fputs(rules.usage, err);
        return 2;
    }
    if (const std::optional<std::string> unknown = FirstUnknownArgument(args, rules)) {
        const bool option = unknown->size() > 1 && (*unknown)[0] == '-';
        std::fprintf(err, "%s: %s %s\n", program, option ? "unknown option" : "unexpected argument",
                     unknown->c_str());
        std::fputs(rules.usage, err);
        return 2;
    }
    return std::nullopt;
}

const OptionRules& HeadlessOptionRules() {
    static const OptionRules rules{
        {{"--headless", false},
         {"--dir", true},
         {"--device", true},
         {"--replay", true},
         {"--replay-realtime", false},
         {"--lircd-socket", true},
         {"--lircd-listen", true},
         {"--mqtt", true},
         {"--mqtt-node", true}},
        false,
        "usage: zembrix-headless [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]\n"
        "       zembrix --headless [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]\n"
        "  --dir DIR          the folder of Zembrix.ini, Zembrix.bin and Remote.dat (@data: the user's)\n"
        "  --device PATH      read the receiver at PATH instead of the port of the settings\n"
        "  --replay FILE      recognise the durations in FILE (a file or a named pipe)\n"
        "  --replay-realtime  replay at the pace the durations say\n"
        "  --lircd-socket PATH          serve button presses to LIRC programs on PATH\n"
        "  --lircd-listen [ADDR:]PORT   also on TCP (127.0.0.1 unless ADDR; no authentication)\n"
        "  --mqtt mqtt://[USER@]HOST[:PORT]  publish presses to a broker (mqtts:// for TLS)\n"
        "  --mqtt-node NAME             the node name in the topics (default: the host name)\n"
        "  --help             print this text\n"};
    return rules;
}

const OptionRules& WindowOptionRules() {
    static const OptionRules rules{
        {{"--headless", false},
         {"--dir", true},
         {"--device", true},
         {"--replay", true},
         {"--replay-realtime", false},
         {"--print-messages", false},
         {"--answer", true},
         {"--startup-probe", false},
         {"--screenshot", true},
         {"--screenshot-delay", true},
         {"--lircd-socket", true},
         {"--lircd-listen", true},
         {"--mqtt", true},
         {"--mqtt-node", true}},
        false,
        "usage: zembrix [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]\n"
        "               [--print-messages [--answer yes,no,...]] [--screenshot FILE.png "
        "[--screenshot-delay MS]]\n"
        "       zembrix --headless [--dir DIR] [--device PATH | --replay FILE [--replay-realtime]]\n"
        "  --dir DIR             the folder of Zembrix.ini, Zembrix.bin and Remote.dat (@data: the user's)\n"
        "  --device PATH         read the receiver at PATH instead of the port of the settings\n"
        "  --replay FILE         recognise the durations in FILE (a file or a named pipe)\n"
        "  --replay-realtime     replay at the pace the durations say\n"
        "  --headless            run without the window\n"
        "  --lircd-socket PATH   serve button presses to LIRC programs on PATH\n"
        "  --lircd-listen [ADDR:]PORT  also on TCP (127.0.0.1 unless ADDR; no authentication)\n"
        "  --mqtt mqtt://[USER@]HOST[:PORT]  publish presses to a broker (mqtts:// for TLS)\n"
        "  --mqtt-node NAME      the node name in the topics (default: the host name)\n"
        "  --print-messages      print each message instead of showing it; --answer gives the replies\n"
        "  --screenshot FILE     save a picture of the window and quit (--startup-probe: quit only)\n"
        "  --help                print this text\n"};
    return rules;
}

}  // namespace zembrix::app
