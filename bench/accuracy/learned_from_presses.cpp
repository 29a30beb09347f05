/*
 * Measures how well keys learned through the capture-side learning rules are recognised
 * afterwards. For every key of every remote, PrintLearnedFromPresses builds samples five ways: one
 * flash-and-hold capture with clean-up on or off, several jittered presses, one press, and the
 * remote's own learned code. Recognise then feeds a stream of random presses to a fresh
 * Recognizer, once with framing off and once on. Each recognition is assigned to the press whose
 * span of stream positions holds its code end. One shared mt19937 drives every draw, so the order
 * of calls fixes the numbers for a given seed.
 */
#include "learned_from_presses.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "capture/press_learning.h"
#include "capture/recognizer.h"

namespace zembrix::bench {
namespace {

using Durations = std::vector<uint32_t>;

// A held button that has no repeat code of its own sends its press again after this gap.
constexpr uint32_t kResendGapUs = 30000;
// The time since an unrelated edge that starts every learning capture.
constexpr uint32_t kBeforeLearningUs = 2000000;

// Dispatched keys are dropped; Recognise reads the Outcome that ProcessDuration and OnSilence
// return instead.
class NoDispatch : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

struct Tally {
    int presses = 0;
    // Counted only when a press got exactly one recognition and it was its own key.
    int right = 0;  // the right key, exactly once, within the press

    // Zero presses gives 0 rather than a division by zero.
    double Percent() const { return presses == 0 ? 0.0 : 100.0 * right / presses; }
    void Add(const Tally& other) { presses += other.presses, right += other.right; }
};

Durations Join(const Durations& first, const Durations& second) {
    Durations out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// What a button held a little too long sends: its repeat codes, or the press again and again.
Durations HeldPress(const TestRemote& remote, int key, int hold) {
    // With a repeat code, Press builds the held form itself. Otherwise the whole press is sent
    // hold more times, each after a 30 ms gap; hold 2 gives press, 30000, press, 30000, press.
    if (!remote.repeatCode.empty()) return remote.Press(key, hold).durations;
    Durations out = remote.presses[static_cast<size_t>(key)];
    for (int i = 0; i < hold; ++i) {
        out.push_back(kResendGapUs);
        out = Join(out, remote.presses[static_cast<size_t>(key)]);
    }
    return out;
}

// One learning capture: the earlier edge, a flash and its pause, then the held press.
Durations CaptureWithFlashAndHold(const TestRemote& remote, int key, std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> flash(80, 400);
    std::uniform_int_distribution<uint32_t> pause(20000, 150000);
    std::uniform_int_distribution<int> hold(2, 6);
    // Only the held press goes through Receive at 2 % jitter; the leading 2 s, the flash mark and
    // its pause are used exactly as drawn.
    Durations capture = {kBeforeLearningUs, flash(random), pause(random)};
    return Join(capture, Receive(HeldPress(remote, key, hold(random)), {0.02}, random));
}

Durations Learn(const std::vector<Durations>& learningLists, bool cleanUp, int32_t tolerance) {
    capture::PressLearningRules rules;
    rules.cleanUp = cleanUp;
    rules.tolerance = tolerance;
    std::vector<Durations> presses;
    for (const Durations& list : learningLists) {
        // Every list is cut into presses first, and the presses of all lists are pooled into one
        // LearnFromPresses call.
        for (Durations& press : capture::SplitPresses(list)) presses.push_back(std::move(press));
    }
    return capture::LearnFromPresses(presses, rules).samples;
}

// Ordinary presses of random keys (held for up to three repeat codes where the remote has them),
// 120..400 ms apart, a quarter of the gaps broken by a glitch, through one recogniser.
Tally Recognise(const TestRemote& remote, const std::vector<Durations>& keys, double jitter, bool framing,
                int presses, int32_t tolerance, std::mt19937& random) {
    model::KeyDatabase db;
    for (size_t k = 0; k < keys.size(); ++k) db.AppendKey("Key" + std::to_string(k + 1), keys[k]);
    model::ActiveValues active;
    active.activeTolerance = tolerance;
    active.activeEndOfCodeFraming = framing;
    capture::DebugLog debugLog;
    NoDispatch dispatcher;
    capture::Recognizer recognizer(db, active, debugLog, dispatcher, nullptr);

    struct Span {
        uint64_t first;
        uint64_t last;
        int key;
    };
    std::vector<Span> spans;
    Durations stream;
    std::uniform_int_distribution<int> pickKey(0, remote.keyCount() - 1);
    std::uniform_int_distribution<uint32_t> gap(120000, 400000);
    std::uniform_int_distribution<int> hold(0, 3);
    std::uniform_int_distribution<uint32_t> glitch(20, 80);
    for (int p = 0; p < presses; ++p) {
        const uint32_t silence = gap(random);
        // One gap in four gets a glitch mark near its middle. For silence 200000 and glitch draws
        // 50 then 30, this gives 100050, 30, 99950. The remainder cannot underflow, since before
        // is at most silence / 2 + 80 and silence is at least 120000.
        if (random() % 4 == 0) {
            const uint32_t before = silence / 2 + glitch(random);
            stream.insert(stream.end(), {before, glitch(random), silence - before});
        } else {
            stream.push_back(silence);
        }
        const int key = pickKey(random);
        const Durations received = Receive(remote.Press(key, hold(random)).durations, {jitter}, random);
        // Spans use 1-based positions: with 3 durations already in the stream and 67 received, the
        // span is 4..70.
        spans.push_back({stream.size() + 1, stream.size() + received.size(), key});
        stream = Join(stream, received);
    }
    // The closing silence lets the last press's code end like the others.
    stream.push_back(400000);

    std::vector<std::vector<int>> perPress(spans.size());
    auto note = [&](const capture::Recognizer::Outcome& outcome) {
        if (outcome.keyIndex < 0) return;
        // Spans are appended in stream order, so upper_bound finds the first span starting after
        // codeEnd. The span before it holds the recognition only if codeEnd is within its last
        // position; recognitions in the gaps are ignored.
        auto after =
            std::upper_bound(spans.begin(), spans.end(), outcome.codeEnd,
                             [](uint64_t position, const Span& span) { return position < span.first; });
        if (after != spans.begin() && outcome.codeEnd <= std::prev(after)->last)
            perPress[static_cast<size_t>(std::prev(after) - spans.begin())].push_back(outcome.keyIndex);
    };
    for (uint32_t d : stream) note(recognizer.ProcessDuration(d));
    // Flushes a candidate still waiting for silence at the end of the stream.
    note(recognizer.OnSilence());

    Tally tally;
    tally.presses = presses;
    for (size_t p = 0; p < spans.size(); ++p)
        tally.right += perPress[p].size() == 1 && perPress[p][0] == spans[p].key;
    return tally;
}

struct Column {
    Tally off;
    Tally on;
};

void PrintCells(std::string& row, Column& column, const TestRemote& remote,
                const std::vector<Durations>& keys, double jitter, int presses, int32_t tolerance,
                std::mt19937& random) {
    // Each call makes its own random draws, so the off and on cells are measured on different
    // streams.
    const Tally off = Recognise(remote, keys, jitter, false, presses, tolerance, random);
    const Tally on = Recognise(remote, keys, jitter, true, presses, tolerance, random);
    column.off.Add(off);
    column.on.Add(on);
    char cell[64];
    std::snprintf(cell, sizeof cell, " %.1f / %.1f |", off.Percent(), on.Percent());
    row += cell;
}

}  // namespace

void PrintLearnedFromPresses(const std::vector<TestRemote>& remotes, int presses, uint32_t seed,
                             int32_t tolerance) {
    std::printf(
        "\nKeys learned from presses, %% right (framing off / on), %d presses each, tolerance %d %%\n"
        "A: one capture with a flash before it and 2..6 held repeats after it, tried at ±10 %%\n"
        "B: three presses at ±15 %%, tried at ±25 %%; C: one press at ±15 %%, tried at ±25 %%\n"
        "T: for comparison, the keys as the remote sends them (through the same receiver), tried at ±25 "
        "%%\n\n"
        "| remote | A, clean-up on | A, clean-up off | B, three presses | C, one press | T, as sent "
        "|\n|---|---|---|---|---|---|\n",
        presses, tolerance);
    // Totals for the A clean-up on, A clean-up off, B, C and T columns, in that order, summed over
    // all remotes.
    Column columns[5];
    // Derives this table's random sequence from the seed.
    std::mt19937 random(seed * 104729u + 17u);
    for (const TestRemote& remote : remotes) {
        std::vector<Durations> cleaned, raw, three, one, sent;
        for (int k = 0; k < remote.keyCount(); ++k) {
            const Durations capture = CaptureWithFlashAndHold(remote, k, random);
            // Both A columns learn from the same capture, so they differ only in the clean-up
            // rule.
            cleaned.push_back(Learn({capture}, true, tolerance));
            raw.push_back(Learn({capture}, false, tolerance));
            std::vector<Durations> lists;
            // Each press gets the 2 s lead a learning capture starts with, then the key's press at
            // ±15 % jitter.
            for (int p = 0; p < capture::kPressesToLearn; ++p)
                lists.push_back(Join({kBeforeLearningUs},
                                     Receive(remote.presses[static_cast<size_t>(k)], {0.15}, random)));
            three.push_back(Learn(lists, true, tolerance));
            // C learns from only the first of the lists that B learns from.
            one.push_back(Learn({lists.front()}, true, tolerance));
            // T goes through Receive with zero jitter and no learning rules.
            sent.push_back(Receive(remote.learned[static_cast<size_t>(k)], {0.0}, random));
        }
        std::string row;
        PrintCells(row, columns[0], remote, cleaned, 0.10, presses, tolerance, random);
        PrintCells(row, columns[1], remote, raw, 0.10, presses, tolerance, random);
        PrintCells(row, columns[2], remote, three, 0.25, presses, tolerance, random);
        PrintCells(row, columns[3], remote, one, 0.25, presses, tolerance, random);
        PrintCells(row, columns[4], remote, sent, 0.25, presses, tolerance, random);
        std::printf("| %s |%s\n", remote.name.c_str(), row.c_str());
    }
    std::printf("| all remotes |");
    for (const Column& column : columns)
        std::printf(" %.2f / %.2f |", column.off.Percent(), column.on.Percent());
    std::printf("\n");
}

}  // namespace zembrix::bench
