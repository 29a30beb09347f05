#include "protocols/mode2_text.h"

namespace zembrix::protocols {
namespace {

struct Edge {
    bool mark = false;
    uint32_t us = 0;
};

// One word pair or signed word of the line; false when the line holds something else.
bool ReadEdges(std::string_view line, std::vector<Edge>& edges) {
    const std::vector<std::string_view> words = Words(line);
    for (size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        bool mark = false;
        std::string_view number;
        if (word == "pulse" || word == "space" || word == "timeout") {
            if (i + 1 >= words.size()) return false;
            mark = word == "pulse";
            number = words[++i];
        } else if (word[0] == '+' || word[0] == '-') {
            mark = word[0] == '+';
            number = word.substr(1);
        } else {
            return false;
        }
        const std::optional<uint64_t> us = ParseNumber(number, false);
        if (!us || *us > UINT32_MAX) return false;
        edges.push_back({mark, static_cast<uint32_t>(*us)});
    }
    return true;
}

}  // namespace

bool LooksLikeMode2(std::string_view firstLine) {
    const std::vector<std::string_view> words = Words(firstLine);
    if (words.empty()) return false;
    std::vector<Edge> edges;
    return ReadEdges(firstLine, edges) && !edges.empty();
}

RemoteFileContents ReadMode2Text(std::string_view text, const std::string& stem) {
    RemoteFileContents contents;
    ImportedSignal press{stem, {}, 0, 0};
    auto finish = [&] {
        if (CleanDurations(press.durations)) contents.buttons.push_back(press);
        press = ImportedSignal{stem, {}, 0, 0};
    };
    for (const NumberedLine& line : SplitLines(text)) {
        const std::string_view content = Trimmed(line.text);
        if (content.empty() || content[0] == '#') continue;
        std::vector<Edge> edges;
        if (!ReadEdges(content, edges)) {
            contents.problems.push_back(
                {line.number, "not a pulse or space: \"" + std::string(content) + "\""});
            continue;
        }
        for (const Edge& edge : edges) {
            if (edge.us == 0) continue;
            if (!edge.mark && edge.us >= kPressPauseUs) {
                finish();
                continue;
            }
            // Spaces before the first mark are the idle line; two edges alike in a row are one.
            if (press.durations.empty()) {
                if (!edge.mark) continue;
                press.line = line.number;
                press.durations.push_back(edge.us);
            } else if ((press.durations.size() % 2 == 1) == edge.mark) {
                press.durations.back() += edge.us;
            } else {
                press.durations.push_back(edge.us);
            }
        }
    }
    finish();
    return contents;
}

}  // namespace zembrix::protocols
