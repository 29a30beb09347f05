#include "platform/command_words.h"

namespace zembrix::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash only escapes these; before anything else it stays.
bool EscapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

}  // namespace

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& line, const std::string& home) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a quoted empty string is a word too
    size_t i = 0;
    const size_t size = line.size();
    while (i < size) {
        const char c = line[i];
        if (IsBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= size) return std::nullopt;
            if (line[i + 1] != '\n') {
                word += line[i + 1];
                inWord = true;
            }
            i += 2;
        } else if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return std::nullopt;
            word.append(line, i + 1, close - i - 1);
            inWord = true;
            i = close + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (true) {
                if (i >= size) return std::nullopt;
                const char q = line[i];
                if (q == '"') break;
                if (q == '\\' && i + 1 < size && EscapableInDoubleQuotes(line[i + 1])) {
                    if (line[i + 1] != '\n') word += line[i + 1];
                    i += 2;
                } else {
                    word += q;
                    ++i;
                }
            }
            ++i;
        } else if (c == '~' && !inWord && (i + 1 == size || line[i + 1] == '/' || IsBlank(line[i + 1]))) {
            word += home;
            inWord = true;
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace zembrix::platform
