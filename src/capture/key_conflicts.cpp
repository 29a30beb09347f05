#include "capture/key_conflicts.h"

#include "capture/duration_match.h"

namespace zembrix::capture {
namespace {

// Does `code` match `press` ending at press[end - 1]?
bool MatchesEndingAt(const uint32_t* code, int32_t codeCount, const uint32_t* press, int32_t end,
                     int32_t tolerance) {
    if (end < codeCount) return false;
    const uint32_t* durations = press + end - codeCount;
    for (int32_t j = codeCount; j-- > 0;) {
        if (!DurationMatches(code[j], durations[j], tolerance)) return false;
    }
    return true;
}

}  // namespace

std::vector<KeyConflict> FindKeyConflicts(const model::KeyTemplates& keys, int32_t tolerance, bool framing) {
    std::vector<KeyConflict> conflicts;
    const int count = keys.keyCount();
    for (int pressed = 0; pressed < count; ++pressed) {
        const int32_t pressCount = keys.sampleCounts[pressed];
        if (pressCount == 0) continue;
        const uint32_t* press = keys.samples.data() + keys.sampleStarts[pressed];
        for (int other = 0; other < count; ++other) {
            const int32_t codeCount = keys.sampleCounts[other];
            if (other == pressed || codeCount == 0 || codeCount > pressCount) continue;
            const uint32_t* code = keys.samples.data() + keys.sampleStarts[other];
            const bool atEnd = MatchesEndingAt(code, codeCount, press, pressCount, tolerance);
            if (codeCount == pressCount) {
                // The first in key order takes the press of both.
                if (atEnd && other < pressed) conflicts.push_back({pressed, other, ConflictKind::kSimilar});
                continue;
            }
            if (framing) continue;
            bool inside = false;
            for (int32_t end = codeCount; end < pressCount && !inside; ++end)
                inside = MatchesEndingAt(code, codeCount, press, end, tolerance);
            if (inside)
                conflicts.push_back({pressed, other, ConflictKind::kInside});
            else if (atEnd && other < pressed)
                conflicts.push_back({pressed, other, ConflictKind::kTail});
        }
    }
    return conflicts;
}

const char* ConflictKindName(ConflictKind kind) {
    switch (kind) {
        case ConflictKind::kSimilar:
            return "similar";
        case ConflictKind::kTail:
            return "tail";
        case ConflictKind::kInside:
            return "inside";
    }
    return "";
}

std::string ConflictText(const KeyConflict& conflict, const model::KeyTemplates& keys) {
    const std::string& pressed = keys.names[conflict.pressed];
    const std::string& other = keys.names[conflict.recognisedAs];
    std::string text = "Pressing " + pressed + " may be recognised as " + other;
    switch (conflict.kind) {
        case ConflictKind::kSimilar:
            return text + ": their codes look alike at this tolerance.";
        case ConflictKind::kTail:
            return text + ": " + other + "'s code matches the end of " + pressed + "'s and comes first.";
        case ConflictKind::kInside:
            return text + ": " + other + "'s code matches inside " + pressed + "'s and fires before it ends.";
    }
    return text;
}

}  // namespace zembrix::capture
