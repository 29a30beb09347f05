// The accuracy of recognition on generated remotes, with end-of-code framing off and on:
//   recognition_accuracy [--presses N] [--seed S] [--tolerance PCT]
// Each remote's keys are learned from one press at 2 % jitter through a receiver that stretches
// marks by 60 µs and shortens spaces by as much; then presses of random keys, 120..400 ms apart
// (a quarter of the gaps broken by a noise glitch), arrive at each jitter level.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/recognizer.h"
#include "learned_from_presses.h"
#include "test_remotes.h"

namespace zembrix::bench {
namespace {

struct Score {
    int presses = 0;
    int right = 0;   // the right key, once, after the press's code
    int wrong = 0;   // another key, or the right one at another place in the press
    int missed = 0;  // nothing during the press
    int extra = 0;   // more than one recognition in a press, or one between presses

    double Percent(int count) const { return presses == 0 ? 0.0 : 100.0 * count / presses; }
    void Add(const Score& other) {
        presses += other.presses, right += other.right, wrong += other.wrong;
        missed += other.missed, extra += other.extra;
    }
};

class CountingDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

struct Recognition {
    int key;
    uint64_t position;
};

struct PressSpan {
    uint64_t first;  // 1-based positions in the stream
    uint64_t last;
    uint64_t expected;
    int key;
};

struct Options {
    int presses = 1000;
    uint32_t seed = 1;
    int32_t tolerance = 35;
};

Score Run(const TestRemote& remote, double jitter, bool framing, const Options& options,
          uint32_t* threshold) {
    std::mt19937 random(options.seed * 7919u + static_cast<uint32_t>(jitter * 1000));
    model::KeyDatabase db;
    for (int k = 0; k < remote.keyCount(); ++k)
        db.AppendKey("Key" + std::to_string(k + 1), Receive(remote.learned[k], {0.02}, random));
    model::ActiveValues active;
    active.activeTolerance = options.tolerance;
    active.activeEndOfCodeFraming = framing;
    capture::DebugLog debugLog;
    CountingDispatcher dispatcher;
    capture::Recognizer recognizer(db, active, debugLog, dispatcher, nullptr);

    std::vector<uint32_t> stream;
    std::vector<PressSpan> spans;
    std::uniform_int_distribution<int> pickKey(0, remote.keyCount() - 1);
    std::uniform_int_distribution<uint32_t> gap(120000, 400000);
    std::uniform_int_distribution<int> hold(0, 3);
    std::uniform_int_distribution<uint32_t> glitch(20, 80);
    for (int p = 0; p < options.presses; ++p) {
        const uint32_t silence = gap(random);
        if (random() % 4 == 0) {
            const uint32_t before = silence / 2 + glitch(random);
            stream.insert(stream.end(), {before, glitch(random), silence - before});
        } else {
            stream.push_back(silence);
        }
        const int key = pickKey(random);
        const IdealPress press = remote.Press(key, hold(random));
        const std::vector<uint32_t> received = Receive(press.durations, {jitter}, random);
        const uint64_t first = stream.size() + 1;
        spans.push_back({first, first + received.size() - 1, first + press.recogniseAfter - 1, key});
        stream.insert(stream.end(), received.begin(), received.end());
    }
    stream.push_back(400000);

    std::vector<Recognition> seen;
    for (uint32_t d : stream) {
        const capture::Recognizer::Outcome outcome = recognizer.ProcessDuration(d);
        if (outcome.dispatched) seen.push_back({outcome.keyIndex, outcome.codeEnd});
    }
    const capture::Recognizer::Outcome last = recognizer.OnSilence();
    if (last.dispatched) seen.push_back({last.keyIndex, last.codeEnd});
    if (threshold != nullptr) *threshold = recognizer.silenceThresholdUs();

    Score score;
    score.presses = options.presses;
    std::vector<std::vector<Recognition>> perPress(spans.size());
    for (const Recognition& r : seen) {
        auto after =
            std::upper_bound(spans.begin(), spans.end(), r.position,
                             [](uint64_t position, const PressSpan& span) { return position < span.first; });
        if (after == spans.begin() || r.position > std::prev(after)->last) {
            ++score.extra;
            continue;
        }
        perPress[static_cast<size_t>(std::prev(after) - spans.begin())].push_back(r);
    }
    for (size_t p = 0; p < spans.size(); ++p) {
        const auto& got = perPress[p];
        if (got.empty()) {
            ++score.missed;
            continue;
        }
        score.extra += static_cast<int>(got.size()) - 1;
        const bool allRight = std::all_of(got.begin(), got.end(), [&](const Recognition& r) {
            return r.key == spans[p].key && r.position == spans[p].expected;
        });
        if (allRight)
            ++score.right;
        else
            ++score.wrong;
    }
    return score;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--presses") == 0 && hasValue) {
            options.presses = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--tolerance") == 0 && hasValue) {
            options.tolerance = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: recognition_accuracy [--presses N] [--seed S] [--tolerance PCT]\n");
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace zembrix::bench

int main(int argc, char** argv) {
    using namespace zembrix::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    const std::vector<TestRemote> remotes = MakeTestRemotes(options.seed);
    const double jitters[] = {0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
    std::printf("%% right (off / on) at jitter, %d presses each, tolerance %d %%\n\n", options.presses,
                options.tolerance);
    std::printf("| remote | silence ms |");
    for (double j : jitters) std::printf(" ±%.0f %% |", j * 100);
    std::printf("\n|---|---|");
    for (size_t i = 0; i < std::size(jitters); ++i) std::printf("---|");
    std::printf("\n");
    Score totals[2][std::size(jitters)];
    for (const TestRemote& remote : remotes) {
        uint32_t threshold = 0;
        std::string row;
        for (size_t j = 0; j < std::size(jitters); ++j) {
            const Score off = Run(remote, jitters[j], false, options, nullptr);
            const Score on = Run(remote, jitters[j], true, options, &threshold);
            totals[0][j].Add(off);
            totals[1][j].Add(on);
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.1f / %.1f |", off.Percent(off.right), on.Percent(on.right));
            row += cell;
        }
        std::printf("| %s | %.1f |%s\n", remote.name.c_str(), threshold / 1000.0, row.c_str());
    }
    std::printf(
        "\nAll remotes: right / wrong / missed (%%), extra (count)\n\n| framing | jitter | right | wrong | "
        "missed | extra |\n|---|---|---|---|---|---|\n");
    for (int mode = 0; mode < 2; ++mode) {
        for (size_t j = 0; j < std::size(jitters); ++j) {
            const Score& s = totals[mode][j];
            std::printf("| %s | ±%.0f %% | %.2f | %.2f | %.2f | %d |\n", mode == 0 ? "off" : "on",
                        jitters[j] * 100, s.Percent(s.right), s.Percent(s.wrong), s.Percent(s.missed),
                        s.extra);
        }
    }
    PrintLearnedFromPresses(remotes, options.presses, options.seed, options.tolerance);
    return 0;
}
