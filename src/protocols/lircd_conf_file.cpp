#include "protocols/lircd_conf_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace zembrix::protocols {
namespace {

// lircd's default carrier when a remote names none.
constexpr uint32_t kLircDefaultCarrier = 38000;
// A remote says how many bits its codes have; more than a 64-bit code holds is damage.
constexpr uint64_t kMaxBits = 64;

struct PulseSpace {
    uint32_t pulse = 0;
    uint32_t space = 0;
};

struct CodedButton {
    std::string name;
    std::vector<uint64_t> codes;
    int line = 0;
};

struct LircRemote {
    std::string name;
    int line = 0;
    std::map<std::string, std::vector<uint64_t>, std::less<>> values;  // each parameter's numbers
    std::vector<std::string> flags;
    std::vector<CodedButton> buttons;
    std::vector<ImportedSignal> rawButtons;
    bool bad = false;

    uint64_t Value(std::string_view key, size_t index = 0) const {
        auto it = values.find(key);
        return it == values.end() || it->second.size() <= index ? 0 : it->second[index];
    }
    PulseSpace Pair(std::string_view key) const {
        return {static_cast<uint32_t>(Value(key, 0)), static_cast<uint32_t>(Value(key, 1))};
    }
    bool HasFlag(std::string_view flag) const {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
};

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Builds a button as lircd's transmitter does: pulses and spaces merged, a space before the first
// pulse dropped.
class LircEncoder {
  public:
    explicit LircEncoder(const LircRemote& remote)
        : remote_(remote),
          biphase_(remote.HasFlag("RC5") || remote.HasFlag("SHIFT_ENC") || remote.HasFlag("RC6")),
          rc6_(remote.HasFlag("RC6")),
          reverse_(remote.HasFlag("REVERSE")),
          bits_(remote.Value("bits")),
          preBits_(remote.Value("pre_data_bits")),
          postBits_(remote.Value("post_data_bits")),
          one_(remote.Pair("one")),
          zero_(remote.Pair("zero")),
          rc6Mask_(remote.Value("rc6_mask")) {}

    // One press sends the first code; lircd sends a button's further codes only while it is held.
    Durations Button(uint64_t code) {
        uint64_t pre = remote_.Value("pre_data");
        uint64_t post = remote_.Value("post_data");
        // lircd flips the toggle bits before every send, the first one too.
        const uint64_t toggle = remote_.Value("toggle_bit_mask");
        if (toggle != 0) {
            pre ^= Field(toggle, bits_ + postBits_, preBits_);
            code ^= Field(toggle, postBits_, bits_);
            post ^= Field(toggle, 0, postBits_);
        }
        Code(pre, code, post);
        return out_.Finish();
    }

  private:
    static uint64_t Field(uint64_t value, uint64_t shift, uint64_t bits) {
        if (bits == 0 || shift >= 64) return 0;
        const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        return (value >> shift) & mask;
    }

    void Code(uint64_t pre, uint64_t code, uint64_t post) {
        const PulseSpace header = remote_.Pair("header");
        if (header.pulse != 0 && header.space != 0) {
            Pulse(header.pulse);
            Space(header.space);
        }
        Pulse(static_cast<uint32_t>(remote_.Value("plead")));
        if (preBits_ != 0) {
            Data(pre, preBits_, 0);
            const PulseSpace pre = remote_.Pair("pre");
            if (pre.pulse != 0 && pre.space != 0) {
                Pulse(pre.pulse);
                Space(pre.space);
            }
        }
        Data(code, bits_, preBits_);
        if (postBits_ != 0) {
            const PulseSpace postPair = remote_.Pair("post");
            if (postPair.pulse != 0 && postPair.space != 0) {
                Pulse(postPair.pulse);
                Space(postPair.space);
            }
            Data(post, postBits_, preBits_ + bits_);
        }
        Pulse(static_cast<uint32_t>(remote_.Value("ptrail")));
        const PulseSpace foot = remote_.Pair("foot");
        if (foot.pulse != 0 && foot.space != 0) {
            Space(foot.space);
            Pulse(foot.pulse);
        }
    }

    // `bits` bits of `data`, most significant first unless REVERSE; `done` bits of the whole code
    // went before (rc6_mask counts from the first pre_data bit).
    void Data(uint64_t data, uint64_t bits, uint64_t done) {
        const uint64_t all = preBits_ + bits_ + postBits_;
        for (uint64_t i = 0; i < bits; ++i) {
            const uint64_t shift = reverse_ ? i : bits - 1 - i;
            const bool one = ((data >> shift) & 1) != 0;
            const uint64_t position = all - 1 - (done + i);
            const bool doubled = rc6_ && position < 64 && ((rc6Mask_ >> position) & 1) != 0;
            const uint32_t factor = doubled ? 2 : 1;
            if (one) {
                if (biphase_) {
                    Space(factor * one_.space);
                    Pulse(factor * one_.pulse);
                } else {
                    Pulse(one_.pulse);
                    Space(one_.space);
                }
            } else {
                Pulse(factor * zero_.pulse);
                Space(factor * zero_.space);
            }
        }
    }

    void Pulse(uint32_t us) { out_.Mark(us); }
    void Space(uint32_t us) { out_.Space(us); }

    const LircRemote& remote_;
    const bool biphase_;
    const bool rc6_;
    const bool reverse_;
    const uint64_t bits_;
    const uint64_t preBits_;
    const uint64_t postBits_;
    const PulseSpace one_;
    const PulseSpace zero_;
    const uint64_t rc6Mask_;
    SignalWriter out_;
};

// The reason a coded remote cannot be encoded, or empty.
std::string CodedRemoteProblem(const LircRemote& remote) {
    const uint64_t bits =
        remote.Value("bits") + remote.Value("pre_data_bits") + remote.Value("post_data_bits");
    if (remote.Value("bits") == 0 || bits > kMaxBits)
        return "its bits are missing or more than 64; expected \"bits N\" with N from 1 to 64 in all";
    // A remote for a driver that decodes the codes itself (lirccode) gives no timing at all.
    if (remote.Pair("one").pulse == 0 && remote.Pair("one").space == 0)
        return "it has no \"one\" timing (a remote for a driver that decodes codes itself); expected \"one "
               "PULSE SPACE\"";
    if (remote.Pair("zero").pulse == 0 && remote.Pair("zero").space == 0)
        return "it has no \"zero\" timing; expected \"zero PULSE SPACE\"";
    for (const std::string& flag : remote.flags) {
        if (flag == "XMP" || flag == "GRUNDIG" || flag == "BO" || flag == "SERIAL" || flag == "RCMM")
            return "its encoding " + flag +
                   " is not one this program sends; expected SPACE_ENC, RC5, RC6 or "
                   "SHIFT_ENC";
    }
    return {};
}

// Whether the words from `from` on are numbers, and there is one at least.
bool AllNumbers(const std::vector<std::string_view>& words, size_t from) {
    if (words.size() <= from) return false;
    for (size_t i = from; i < words.size(); ++i)
        if (!ParseNumber(words[i])) return false;
    return true;
}

void FinishRemote(LircRemote& remote, RemoteFileContents& contents) {
    const uint32_t carrier = static_cast<uint32_t>(remote.Value("frequency"));
    for (ImportedSignal& raw : remote.rawButtons) {
        raw.carrier = carrier != 0 ? carrier : kLircDefaultCarrier;
        if (!CleanDurations(raw.durations))
            contents.problems.push_back(
                {raw.line, "\"" + raw.name +
                               "\": no durations, or one of 0; expected durations in µs, none of them 0"});
        else
            contents.buttons.push_back(raw);
    }
    if (remote.buttons.empty()) return;
    // One refusal for the remote, not one per button.
    if (const std::string problem = CodedRemoteProblem(remote); !problem.empty()) {
        const size_t count = remote.buttons.size();
        contents.problems.push_back(
            {remote.line, "remote \"" + remote.name + "\": " + problem + "; its " + std::to_string(count) +
                              (count == 1 ? " button is" : " buttons are") + " left out"});
        return;
    }
    for (const CodedButton& button : remote.buttons) {
        Durations durations = LircEncoder(remote).Button(button.codes[0]);
        if (!CleanDurations(durations)) {
            contents.problems.push_back({button.line, "\"" + button.name + "\": encodes to nothing"});
            continue;
        }
        contents.buttons.push_back(
            {button.name, durations, carrier != 0 ? carrier : kLircDefaultCarrier, button.line});
    }
}

}  // namespace

RemoteFileContents ReadLircdConf(std::string_view text) {
    RemoteFileContents contents;
    enum class Section { kOutside, kRemote, kCodes, kRawCodes } section = Section::kOutside;
    LircRemote remote;
    // After a raw button that could not be read: its durations are left out, not given to the one
    // before it.
    bool skippingRaw = false;
    for (const NumberedLine& line : SplitLines(text)) {
        // As lircd reads it: '#' first on a line makes it a comment. Elsewhere a word that starts
        // with '#' ends the line, but a button's name may start with it ("#", the hash key).
        if (!line.text.empty() && line.text[0] == '#') continue;
        std::vector<std::string_view> words = Words(line.text);
        if (words.empty()) continue;
        const bool namesButton =
            section == Section::kCodes || (section == Section::kRawCodes && words[0] == "name");
        const size_t kept = namesButton ? (section == Section::kCodes ? 1 : 2) : 0;
        for (size_t i = kept; i < words.size(); ++i) {
            if (words[i][0] == '#') {
                words.resize(i);
                break;
            }
        }
        // An indented comment line: lircd refuses the file, this reader passes over it. In a codes
        // section a '#' word is a button only where a code follows.
        if (words.empty() || (words[0][0] == '#' && (section != Section::kCodes || !AllNumbers(words, 1))))
            continue;
        const std::string first = Upper(words[0]);
        const std::string second = words.size() > 1 ? Upper(words[1]) : std::string();
        auto problem = [&](const std::string& text) { contents.problems.push_back({line.number, text}); };
        const std::string lineText(Trimmed(line.text));

        if (first == "BEGIN" || first == "END") {
            const bool begin = first == "BEGIN";
            if (begin && second == "REMOTE" && section == Section::kOutside) {
                section = Section::kRemote;
                remote = LircRemote{};
                remote.line = line.number;
            } else if (begin && second == "CODES" && section == Section::kRemote) {
                section = Section::kCodes;
            } else if (begin && second == "RAW_CODES" && section == Section::kRemote) {
                section = Section::kRawCodes;
                skippingRaw = false;
            } else if (!begin && second == "REMOTE" && section == Section::kRemote) {
                FinishRemote(remote, contents);
                section = Section::kOutside;
            } else if (!begin && ((second == "CODES" && section == Section::kCodes) ||
                                  (second == "RAW_CODES" && section == Section::kRawCodes))) {
                section = Section::kRemote;
            } else {
                const char* expected = section == Section::kOutside ? "\"begin remote\""
                                       : section == Section::kRemote
                                           ? "\"begin codes\", \"begin raw_codes\" or \"end remote\""
                                       : section == Section::kCodes ? "\"end codes\""
                                                                    : "\"end raw_codes\"";
                problem("\"" + lineText + "\" out of place; expected " + expected);
            }
            continue;
        }
        switch (section) {
            case Section::kOutside:
                problem("\"" + lineText + "\" outside any remote; expected \"begin remote\"");
                break;
            case Section::kRemote: {
                const std::string key(words[0]);
                if (key == "name") {
                    remote.name = words.size() > 1 ? std::string(words[1]) : std::string();
                } else if (key == "flags") {
                    for (size_t i = 1; i < words.size(); ++i) {
                        std::string_view rest = words[i];
                        while (!rest.empty()) {
                            const size_t bar = rest.find('|');
                            const std::string_view flag = rest.substr(0, bar);
                            if (!flag.empty()) remote.flags.push_back(Upper(flag));
                            if (bar == std::string_view::npos) break;
                            rest.remove_prefix(bar + 1);
                        }
                    }
                } else if (key == "driver" || key == "manual_sort" || key == "serial_mode") {
                    // Names, not numbers; nothing here needs them.
                } else {
                    std::vector<uint64_t> numbers;
                    for (size_t i = 1; i < words.size(); ++i) {
                        const std::optional<uint64_t> number = ParseNumber(words[i]);
                        if (!number) {
                            problem("\"" + key + "\": \"" + std::string(words[i]) +
                                    "\"; expected a number (0x for hex)");
                            numbers.clear();
                            break;
                        }
                        numbers.push_back(*number);
                    }
                    remote.values[key] = numbers;
                }
                break;
            }
            case Section::kCodes: {
                CodedButton button{std::string(words[0]), {}, line.number};
                bool good = words.size() > 1;
                for (size_t i = 1; i < words.size() && good; ++i) {
                    const std::optional<uint64_t> code = ParseNumber(words[i]);
                    good = code.has_value();
                    if (good) button.codes.push_back(*code);
                }
                if (good)
                    remote.buttons.push_back(std::move(button));
                else
                    problem("\"" + button.name +
                            "\": expected the button's code, a number (0x for hex), after its name");
                break;
            }
            case Section::kRawCodes: {
                size_t i = 0;
                if (words[0] == "name") {
                    if (words.size() < 2) {
                        problem(
                            "\"name\" without a name; expected \"name BUTTON\" (its durations are left out)");
                        skippingRaw = true;
                        break;
                    }
                    remote.rawButtons.push_back({std::string(words[1]), {}, 0, line.number});
                    skippingRaw = false;
                    i = 2;
                } else if (skippingRaw) {
                    break;
                }
                if (remote.rawButtons.empty()) {
                    problem("durations before the first button; expected \"name BUTTON\" before them");
                    skippingRaw = true;
                    break;
                }
                for (; i < words.size(); ++i) {
                    const std::optional<uint64_t> duration = ParseNumber(words[i], false);
                    if (!duration || *duration > UINT32_MAX) {
                        problem("\"" + remote.rawButtons.back().name + "\": \"" + std::string(words[i]) +
                                "\"; expected durations in µs");
                        remote.rawButtons.back().durations = {0};  // refused when the remote ends
                        break;
                    }
                    remote.rawButtons.back().durations.push_back(static_cast<uint32_t>(*duration));
                }
                break;
            }
        }
    }
    if (section != Section::kOutside) {
        contents.problems.push_back(
            {remote.line, "remote \"" + remote.name + "\" has no \"end remote\"; expected one at its end"});
        FinishRemote(remote, contents);
    }
    return contents;
}

std::string LircdButtonName(const std::string& name) {
    std::string written;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        written += byte <= ' ' || byte == 0x7F ? '_' : c;
    }
    if (written.empty()) return "Key";
    if (written[0] == '#') written[0] = '_';
    return written;
}

LircdExport FormatLircdConf(const std::string& remoteName, const std::vector<ExportedKey>& keys) {
    LircdExport result;
    uint32_t carrier = 0;
    for (const ExportedKey& key : keys)
        if (key.carrier != 0) carrier = key.carrier;
    std::string& text = result.text;
    text = "# Raw codes written by zembrix-cli export.\n\nbegin remote\n\n  name  " + remoteName +
           "\n  flags RAW_CODES\n  eps            30\n  aeps          100\n  gap          100000\n";
    if (carrier != 0) text += "  frequency    " + std::to_string(carrier) + "\n";
    text += "\n  begin raw_codes\n";
    std::set<std::string> written;
    for (const ExportedKey& key : keys) {
        // lircd takes no two buttons of one name: a name made alike by the changes gets a number.
        const std::string base = LircdButtonName(key.name);
        std::string name = base;
        for (int n = 2; written.count(name) != 0; ++n) name = base + "_" + std::to_string(n);
        written.insert(name);
        if (name != key.name) result.renamed.emplace_back(key.name, name);
        text += "\n    name " + name + "\n";
        for (size_t i = 0; i < key.durations.size(); ++i) {
            text += (i % 6 == 0 ? "      " : " ") + std::to_string(key.durations[i]);
            if (i % 6 == 5 || i + 1 == key.durations.size()) text += "\n";
        }
    }
    text += "\n  end raw_codes\n\nend remote\n";
    return result;
}

}  // namespace zembrix::protocols
