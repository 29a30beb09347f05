#include "model/remote_definition_file.h"

#include <optional>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

constexpr std::string_view kBegin = "REMOTE_BEGINS";
constexpr std::string_view kEnd = "REMOTE_ENDS";
constexpr std::string_view kKeyName = "KEY_NAME";

// Words separated by blanks and line feeds; a CR right before a LF is dropped, tabs and any other
// byte belong to the word.
class WordReader {
  public:
    explicit WordReader(std::string_view bytes) : bytes_(bytes) {}

    // False at the end of the text. Trailing blanks yield no empty word: the reader would only
    // have taken it for a sample of 0.
    bool Next(std::string& word) {
        while (pos_ < bytes_.size() && IsSeparator(pos_)) ++pos_;
        if (pos_ >= bytes_.size()) return false;
        word.clear();
        while (pos_ < bytes_.size() && !IsSeparator(pos_)) {
            if (!IsCrBeforeLf(pos_)) word.push_back(bytes_[pos_]);
            ++pos_;
        }
        return true;
    }

  private:
    bool IsCrBeforeLf(size_t i) const {
        return bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n';
    }
    bool IsSeparator(size_t i) const { return bytes_[i] == ' ' || bytes_[i] == '\n' || IsCrBeforeLf(i); }

    std::string_view bytes_;
    size_t pos_ = 0;
};

// A sample as the writer writes it: the decimal digits of a 32-bit value, without leading zeros.
bool IsSampleWord(const std::string& word) {
    if (word.empty() || word.size() > 10 || (word[0] == '0' && word.size() > 1)) return false;
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= 0xFFFFFFFFu;
}

// A name holds no control byte: the writer never writes one, but a damaged line end leaves its CR
// (and whatever the LF became) inside the name, which then swallows the first sample.
bool IsNameWord(const std::string& word) {
    for (char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool IsLeadingSpace(char c) { return c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The leading decimal integer of a word, 0 when there is none; a sign is honoured and the value
// kept to 32 bits, so every unsigned sample the writer produces reads back unchanged.
uint32_t LeadingInteger(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && IsLeadingSpace(word[i])) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    uint32_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(word[i] - '0');
    return negative ? 0u - value : value;
}

std::string WritableName(const std::string& name) {
    if (name.empty()) return "_";
    std::string written = name;
    for (char& c : written) {
        if (c == ' ' || c == '\n') c = '_';
    }
    return written;
}

void AppendLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append("\r\n");
}

}  // namespace

std::vector<RemoteKey> ParseRemoteDefinitions(std::string_view bytes) {
    std::vector<RemoteKey> keys;
    WordReader reader(bytes);
    bool inBlock = false;
    bool nameExpected = false;
    bool nameTaken = false;  // the last key of `keys` is still taking samples
    std::string word;
    while (reader.Next(word)) {
        if (word == kBegin) inBlock = true;
        if (!inBlock) continue;
        if (word == kKeyName) {
            nameExpected = true;
            nameTaken = false;
        } else if (word == kEnd) {
            inBlock = false;
            nameExpected = false;
            nameTaken = false;
        } else if (nameExpected && !nameTaken) {
            keys.push_back(RemoteKey{word, {}});
            nameTaken = true;
        } else if (nameTaken) {
            nameExpected = false;
            keys.back().samples.push_back(LeadingInteger(word));
        }
    }
    return keys;
}

bool IsRemoteDefinitionsWhole(std::string_view bytes) {
    // The reader's own walk over the words: only what it would drop, change or never reach counts.
    WordReader reader(bytes);
    enum class Place { kBefore, kInBlock, kAfter } place = Place::kBefore;
    bool nameExpected = false;
    bool inKey = false;  // a name was taken: the words that follow are its samples
    std::string word;
    while (reader.Next(word)) {
        if (place == Place::kAfter) return false;  // bytes after the end, which a save drops
        if (place == Place::kBefore) {
            if (word == kBegin) place = Place::kInBlock;
            continue;
        }
        if (word == kBegin) return false;
        if (nameExpected) {
            if (word == kKeyName || word == kEnd || !IsNameWord(word)) return false;
            nameExpected = false;
            inKey = true;
        } else if (word == kKeyName) {
            nameExpected = true;
            inKey = false;
        } else if (word == kEnd) {
            place = Place::kAfter;
        } else if (!inKey || !IsSampleWord(word)) {
            return false;  // a sample before any name (dropped), or a word that is no sample (read as 0)
        }
    }
    return place == Place::kAfter && !nameExpected;
}

std::string FormatRemoteDefinitions(const std::vector<RemoteKey>& keys) {
    std::string out;
    AppendLine(out, "## This file is generated by Zembrix ");
    AppendLine(out, "## Key Format Version  : 1.0 ");
    AppendLine(out, "## Remote Make         : ");
    AppendLine(out, "## Remote Model No     : ");
    AppendLine(out, "## Date of Generation  : ");
    AppendLine(out, "## Created by          : ");
    AppendLine(out, "");
    AppendLine(out, "*** DO NOT EDIT MANUALLY BEYOND THIS POINT ***");
    AppendLine(out, "");
    AppendLine(out, kBegin);
    AppendLine(out, "");
    for (const RemoteKey& key : keys) {
        AppendLine(out, "KEY_NAME " + WritableName(key.name));
        std::string samples;
        for (uint32_t sample : key.samples) {
            samples += std::to_string(sample);
            samples += ' ';
        }
        AppendLine(out, samples);
        AppendLine(out, "");
    }
    AppendLine(out, kEnd);
    return out;
}

std::string FormatRemoteDefinitions(const KeyDatabase& db) {
    std::vector<RemoteKey> keys;
    keys.reserve(static_cast<size_t>(db.keyCount()));
    for (int k = 0; k < db.keyCount(); ++k) keys.push_back(db.GetKey(k));
    return FormatRemoteDefinitions(keys);
}

bool IsReservedKeyName(const std::string& name) {
    const std::string written = WritableName(name);
    return written == kBegin || written == kEnd || written == kKeyName;
}

bool ReadRemoteDefinitions(const std::string& path, KeyDatabase& db) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        db.ClearKeys();
        return false;
    }
    db.ReplaceKeys(ParseRemoteDefinitions(bytes));
    db.unreadableFiles.Forget(path);
    return true;
}

ReadStatus LoadRemoteDefinitions(const std::string& path, KeyDatabase& db, MessageSink& sink) {
    std::string bytes;
    const ReadResult read = ReadFile(path, bytes);
    if (!read.read()) {
        db.ClearKeys();
        if (read.status == ReadStatus::kFailed) {
            db.unreadableFiles.Remember(path, read.reason);
            sink.Notify(UnableToReadMessage(path, read.reason));
        }
        return read.status;
    }
    db.ReplaceKeys(ParseRemoteDefinitions(bytes));
    db.unreadableFiles.Forget(path);
    // Saving what a damaged file let through would make the loss of the rest permanent.
    if (!IsRemoteDefinitionsWhole(bytes)) {
        db.unreadableFiles.Remember(path, kDamagedReason);
        sink.Notify(kRemoteCorruptedMessage);
    }
    return read.status;
}

bool WriteRemoteDefinitions(const std::string& path, const KeyDatabase& db, MessageSink& sink) {
    std::optional<std::string> refusal = db.unreadableFiles.RefusalFor(path);
    if (!refusal) refusal = WriteProtectionRefusal(path);
    if (refusal) {
        sink.Notify(*refusal);
        return false;
    }
    if (WriteFileAtomically(path, FormatRemoteDefinitions(db))) return true;
    sink.Notify("Unable to write " + path);
    return false;
}

}  // namespace zembrix::model
