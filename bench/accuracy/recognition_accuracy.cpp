// The accuracy of recognition on generated remotes, with end-of-code framing off and on:
//   recognition_accuracy [--presses N] [--seed S] [--tolerance PCT]
// First table: each remote's keys are learned from one press at 2 % jitter through a receiver that
// stretches marks by 60 µs and shortens spaces by as much; then presses of random keys, 120..400 ms
// apart (a quarter of the gaps broken by a noise glitch), arrive at each jitter level.
// Second table: remotes as really captured (keys learned from one to three frames, some while
// held), presses 40..200 ms apart or far apart, held for extra frames, noise flashes and glitches,
// against a raw-code matcher as LIRC does it; then receiver bias and presses at the tolerance edge.
// With framing on, the capture side's timer is played as the live program plays it, so the added
// latency (from a code's last edge to its recognition) is measured per remote.
// Third table: the same captured remotes pressed as people press them (presses 40..200 ms apart,
// held ones, RC5/RC6 toggles alternating), keys learned from one capture, from three presses, and
// as the remote sends them; how often a press runs its Entry exactly once, through the press tracker.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/press_dispatch.h"
#include "capture/press_feed.h"
#include "capture/press_learning.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"
#include "learned_from_presses.h"
#include "protocols/toggle_bit.h"
#include "test_remotes.h"

namespace zembrix::bench {
namespace {

struct Score {
    int presses = 0;
    int right = 0;    // the right key, once, after the press's code
    int wrong = 0;    // another key first
    int late = 0;     // the right key first, but not after the press's first code
    int missed = 0;   // nothing during the press
    int extra = 0;    // another recognition in a press, or one between presses
    int repeats = 0;  // the right key again later in a held press
    uint64_t latencySumUs = 0;
    uint64_t latencyMaxUs = 0;

    double Percent(int count) const { return presses == 0 ? 0.0 : 100.0 * count / presses; }
    double MeanLatencyMs() const { return right == 0 ? 0.0 : latencySumUs / 1000.0 / right; }
    void Add(const Score& other) {
        presses += other.presses, right += other.right, wrong += other.wrong, late += other.late;
        missed += other.missed, extra += other.extra, repeats += other.repeats;
        latencySumUs += other.latencySumUs;
        latencyMaxUs = std::max(latencyMaxUs, other.latencyMaxUs);
    }
};

class NullDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

struct Recognition {
    int key;
    uint64_t position;
    uint64_t latencyUs;
};

struct PressSpan {
    uint64_t first;  // 1-based positions in the stream
    uint64_t last;
    uint64_t expected;
    int key;
};

struct Stream {
    std::vector<uint32_t> durations;
    std::vector<PressSpan> spans;

    void Add(const std::vector<uint32_t>& received, size_t recogniseAfter, int key) {
        const uint64_t first = durations.size() + 1;
        spans.push_back({first, first + received.size() - 1, first + recogniseAfter - 1, key});
        durations.insert(durations.end(), received.begin(), received.end());
    }
};

struct Options {
    int presses = 1000;
    uint32_t seed = 1;
    int32_t tolerance = 35;
};

enum class Mode { kOff, kOn, kRaw };

// Takes the time of each recognition, so that its latency is known.
class LatencyObserver : public capture::PressObserver {
  public:
    void OnPress(const capture::RecognisedPress& press) override {
        if (press.dispatched) latencies.push_back(nowUs - press.codeEndUs);
    }
    uint64_t nowUs = 0;
    std::vector<uint64_t> latencies;
};

// The recogniser fed as the capture engine feeds it: with a candidate waiting, a duration longer
// than the silence it needs is preceded by the timer's OnSilence.
std::vector<Recognition> Recognise(const std::vector<std::vector<uint32_t>>& keys, const Stream& stream,
                                   bool framing, int32_t tolerance) {
    model::KeyDatabase db;
    for (size_t k = 0; k < keys.size(); ++k) db.AppendKey("Key" + std::to_string(k + 1), keys[k]);
    model::ActiveValues active;
    active.activeTolerance = tolerance;
    active.activeEndOfCodeFraming = framing;
    capture::DebugLog debugLog;
    NullDispatcher dispatcher;
    capture::Recognizer recognizer(db, active, debugLog, dispatcher, nullptr);
    LatencyObserver observer;
    recognizer.AddPressObserver(observer);
    std::vector<Recognition> seen;
    auto record = [&](const capture::Recognizer::Outcome& outcome) {
        if (outcome.dispatched)
            seen.push_back({outcome.keyIndex, outcome.codeEnd, observer.latencies.back()});
    };
    for (uint32_t d : stream.durations) {
        if (recognizer.framingPending()) {
            const uint32_t needed = recognizer.silenceNeededUs();
            if (d >= needed) {
                observer.nowUs += needed;
                record(recognizer.OnSilence());
                observer.nowUs -= needed;
            }
        }
        observer.nowUs += d;
        record(recognizer.ProcessDuration(d));
    }
    observer.nowUs += recognizer.silenceNeededUs();
    record(recognizer.OnSilence());
    return seen;
}

// Raw codes as LIRC matches them: the signal is cut into frames at spaces of the remote's gap
// between frames less the tolerance; a frame is a key's when it ends in the key's learned first
// frame, each duration within the tolerance (or 100 µs) of it (so noise before a code is passed
// over, as a decoder that waits for a code's start does). The same key again after a space
// shorter than 200 ms is a repeat, which programs reading LIRC ignore unless asked.
std::vector<Recognition> RecogniseRaw(const std::vector<std::vector<uint32_t>>& keys, const Stream& stream,
                                      int32_t tolerance, uint32_t gap) {
    const uint32_t boundary = static_cast<uint32_t>(gap * (100.0 - tolerance) / 100.0);
    std::vector<std::vector<uint32_t>> codes;
    for (const auto& key : keys) {
        auto end = std::find_if(key.begin(), key.end(), [&](uint32_t d) { return d >= boundary; });
        codes.emplace_back(key.begin(), end);
    }
    auto within = [&](uint32_t sample, uint32_t d) {
        const double diff = std::abs(static_cast<double>(d) - sample);
        return diff < sample * tolerance / 100.0 || diff < 100.0;
    };
    std::vector<Recognition> seen;
    int lastKey = -1;
    uint32_t spaceBefore = UINT32_MAX;
    size_t frameStart = 0;
    const std::vector<uint32_t>& d = stream.durations;
    for (size_t i = 0; i <= d.size(); ++i) {
        if (i < d.size() && d[i] < boundary) continue;
        const size_t length = i - frameStart;
        int key = -1;
        for (size_t k = 0; k < codes.size() && key < 0 && length > 0; ++k) {
            const size_t codeLength = codes[k].size();
            if (codeLength == 0 || codeLength > length) continue;
            const size_t from = i - codeLength;
            bool all = true;
            for (size_t j = 0; j < codeLength && all; ++j) all = within(codes[k][j], d[from + j]);
            if (all) key = static_cast<int>(k);
        }
        if (key >= 0 && !(key == lastKey && spaceBefore < 200000)) seen.push_back({key, i, 0});
        if (length > 0) lastKey = key;
        spaceBefore = i < d.size() ? d[i] : UINT32_MAX;
        frameStart = i + 1;
    }
    return seen;
}

// With `anyPlace` the right key anywhere in its press counts (the raw matcher knows frames only).
Score Judge(const Stream& stream, const std::vector<Recognition>& seen, bool anyPlace) {
    const auto& spans = stream.spans;
    Score score;
    score.presses = static_cast<int>(spans.size());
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
        const Recognition& first = got.front();
        const bool right = first.key == spans[p].key && (anyPlace || first.position == spans[p].expected);
        if (right) {
            ++score.right;
            score.latencySumUs += first.latencyUs;
            score.latencyMaxUs = std::max(score.latencyMaxUs, first.latencyUs);
        } else if (first.key == spans[p].key) {
            ++score.late;
        } else {
            ++score.wrong;
        }
        for (size_t i = 1; i < got.size(); ++i) {
            if (got[i].key == spans[p].key)
                ++score.repeats;
            else
                ++score.extra;
        }
    }
    return score;
}

Score Run(const TestRemote& remote, double jitter, bool framing, const Options& options) {
    std::mt19937 random(options.seed * 7919u + static_cast<uint32_t>(jitter * 1000));
    std::vector<std::vector<uint32_t>> keys;
    for (int k = 0; k < remote.keyCount(); ++k) keys.push_back(Receive(remote.learned[k], {0.02}, random));

    Stream stream;
    std::uniform_int_distribution<int> pickKey(0, remote.keyCount() - 1);
    std::uniform_int_distribution<uint32_t> gap(120000, 400000);
    std::uniform_int_distribution<int> hold(0, 3);
    std::uniform_int_distribution<uint32_t> glitch(20, 80);
    for (int p = 0; p < options.presses; ++p) {
        const uint32_t silence = gap(random);
        if (random() % 4 == 0) {
            const uint32_t before = silence / 2 + glitch(random);
            stream.durations.insert(stream.durations.end(), {before, glitch(random), silence - before});
        } else {
            stream.durations.push_back(silence);
        }
        const int key = pickKey(random);
        const IdealPress press = remote.Press(key, hold(random));
        stream.Add(Receive(press.durations, {jitter}, random), press.recogniseAfter, key);
    }
    stream.durations.push_back(400000);
    return Judge(stream, Recognise(keys, stream, framing, options.tolerance), false);
}

// How the presses of the captured remotes reach the receiver.
struct Condition {
    const char* name;
    Reception learning;  // what the keys were learned through
    Reception pressing;
    double scale = 1.0;  // every pressed duration, as from a remote whose clock runs off
};

Score RunCaptured(const CapturedRemote& remote, const Condition& condition, uint32_t conditionSeed, Mode mode,
                  const Options& options) {
    std::mt19937 random(options.seed * 104729u + conditionSeed);
    std::vector<std::vector<uint32_t>> keys;
    for (int k = 0; k < remote.keyCount(); ++k)
        keys.push_back(Receive(remote.Learned(k), condition.learning, random));

    Stream stream;
    std::uniform_int_distribution<int> pickKey(0, remote.keyCount() - 1);
    std::uniform_int_distribution<uint32_t> nearGap(40000, 200000);
    std::uniform_int_distribution<uint32_t> farGap(300000, 2000000);
    std::uniform_int_distribution<uint32_t> glitch(20, 80);
    for (int p = 0; p < options.presses; ++p) {
        const uint32_t silence = random() % 10 < 7 ? nearGap(random) : farGap(random);
        const uint32_t noise = random() % 10;
        if (noise < 2) {
            // A glitch in the gap.
            const uint32_t before = silence / 2 + glitch(random);
            stream.durations.insert(stream.durations.end(), {before, glitch(random), silence - before});
        } else if (noise < 3 && silence > 30000) {
            // A flash of light just before the code.
            const uint32_t flash = 100 + random() % 300;
            const uint32_t after = 3000 + random() % 17000;
            stream.durations.insert(stream.durations.end(), {silence - flash - after, flash, after});
        } else {
            stream.durations.push_back(silence);
        }
        const int key = pickKey(random);
        const int held = random() % 10 < 6 ? 0 : 1 + static_cast<int>(random() % 4);
        IdealPress press = remote.Press(key, held);
        for (uint32_t& d : press.durations) d = static_cast<uint32_t>(d * condition.scale);
        stream.Add(Receive(press.durations, condition.pressing, random), press.recogniseAfter, key);
    }
    stream.durations.push_back(2000000);
    if (mode == Mode::kRaw) {
        // The gap a raw-code recording finds between the remote's frames, 40 ms at most.
        uint32_t gap = 40000;
        for (int k = 0; k < remote.keyCount(); ++k)
            gap = std::min(gap, remote.Frames(k, 2)[remote.codes[static_cast<size_t>(k)].size()]);
        return Judge(stream, RecogniseRaw(keys, stream, options.tolerance, gap), true);
    }
    return Judge(stream, Recognise(keys, stream, mode == Mode::kOn, options.tolerance), false);
}

// How often the Entry of a press ran.
struct OnceScore {
    int presses = 0;
    int once = 0;    // the right key's Entry, exactly once
    int twice = 0;   // the right key's Entry more than once
    int missed = 0;  // no Entry of the right key
    int wrong = 0;   // another key's Entry during the press
    void Add(const OnceScore& o) {
        presses += o.presses, once += o.once, twice += o.twice, missed += o.missed, wrong += o.wrong;
    }
    double Percent(int count) const { return presses == 0 ? 0.0 : 100.0 * count / presses; }
};

class PositionDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int key) override { runs.push_back({key, position, 0}); }
    uint64_t position = 0;
    std::vector<Recognition> runs;
};

enum class Learning { kOneCapture, kThreePresses, kAsSent };

std::vector<uint32_t> LearnKey(const CapturedRemote& remote, int key, Learning learning,
                               const Condition& condition, std::mt19937& random) {
    if (learning == Learning::kAsSent) return remote.codes[static_cast<size_t>(key)];
    std::vector<std::vector<uint32_t>> presses;
    const int count = learning == Learning::kOneCapture ? 1 : 3;
    for (int i = 0; i < count; ++i)
        presses.push_back(Receive(remote.Learned(key), condition.learning, random));
    return capture::LearnFromPresses(presses, {}).samples;
}

OnceScore RunPresses(const CapturedRemote& remote, const Condition& condition, uint32_t conditionSeed,
                     Learning learning, bool framing, const Options& options) {
    std::mt19937 random(options.seed * 15485863u + conditionSeed * 31u + static_cast<uint32_t>(learning));
    model::KeyDatabase db;
    for (int k = 0; k < remote.keyCount(); ++k)
        db.AppendKey("Key" + std::to_string(k + 1), LearnKey(remote, k, learning, condition, random));
    model::ActiveValues active;
    active.activeTolerance = options.tolerance;
    active.activeEndOfCodeFraming = framing;
    capture::DebugLog debugLog;
    NullDispatcher ignore;
    capture::Recognizer recognizer(db, active, debugLog, ignore, nullptr);
    capture::PressTracker tracker;
    capture::PressFeed feed(db, recognizer, tracker);
    PositionDispatcher dispatcher;
    capture::PressDispatch dispatch(dispatcher, db, active, nullptr);
    recognizer.AddPressObserver(feed);
    tracker.AddObserver(dispatch);

    const bool toggles = remote.name == "RC5" || remote.name == "RC6";
    Stream stream;
    std::uniform_int_distribution<int> pickKey(0, remote.keyCount() - 1);
    std::uniform_int_distribution<uint32_t> nearGap(40000, 200000);
    std::uniform_int_distribution<uint32_t> farGap(300000, 2000000);
    int lastKey = -1;
    bool toggle = false;
    for (int p = 0; p < options.presses; ++p) {
        const bool near = random() % 10 < 7;
        const uint32_t silence = near ? nearGap(random) : farGap(random);
        stream.durations.push_back(silence);
        int key = pickKey(random);
        // The same button again this soon is the same press, unless its toggle tells them apart.
        while (near && !toggles && key == lastKey && remote.keyCount() > 1) key = pickKey(random);
        lastKey = key;
        const int held = random() % 10 < 6 ? 0 : 1 + static_cast<int>(random() % 4);
        IdealPress press = remote.Press(key, held);
        toggle = !toggle;
        if (toggles && toggle) press.durations = *protocols::WithToggleFlipped(press.durations);
        for (uint32_t& d : press.durations) d = static_cast<uint32_t>(d * condition.scale);
        stream.Add(Receive(press.durations, condition.pressing, random), press.recogniseAfter, key);
    }
    stream.durations.push_back(2000000);

    // Fed as the capture engine feeds it: a duration longer than a silence recognition or the
    // tracker waits for is preceded by that silence.
    uint64_t position = 0;
    for (uint32_t d : stream.durations) {
        dispatcher.position = position;
        for (int due = 0; due < 4; ++due) {
            const uint64_t framingUs =
                recognizer.framingPending() ? recognizer.silenceNeededUs() : UINT64_MAX;
            const uint64_t threshold = std::min(framingUs, feed.SilenceUntilNextEventUs());
            if (threshold > d) break;
            if (framingUs <= threshold) recognizer.OnSilence();
            feed.OnSilence(threshold);
        }
        dispatcher.position = ++position;
        recognizer.ProcessDuration(d);
    }
    recognizer.OnSilence();
    feed.OnSilence(UINT64_MAX / 2);

    // A press owns what ran from its first duration to the next press's first.
    const auto& spans = stream.spans;
    OnceScore score;
    score.presses = static_cast<int>(spans.size());
    std::vector<std::vector<int>> perPress(spans.size());
    for (const Recognition& run : dispatcher.runs) {
        auto after = std::upper_bound(spans.begin(), spans.end(), run.position,
                                      [](uint64_t at, const PressSpan& span) { return at < span.first; });
        if (after != spans.begin())
            perPress[static_cast<size_t>(std::prev(after) - spans.begin())].push_back(run.key);
    }
    for (size_t p = 0; p < spans.size(); ++p) {
        const int right = static_cast<int>(std::count(perPress[p].begin(), perPress[p].end(), spans[p].key));
        if (right == 1) ++score.once;
        if (right > 1) ++score.twice;
        if (right == 0) ++score.missed;
        if (static_cast<int>(perPress[p].size()) > right) ++score.wrong;
    }
    return score;
}

void PressesRunOnce(const Options& options) {
    const std::vector<CapturedRemote> remotes = MakeCapturedRemotes(options.seed);
    const std::vector<Condition> conditions = {
        {"±5 %", {0.02}, {0.05}},
        {"±10 %", {0.02}, {0.10}},
        {"±20 %", {0.02}, {0.20}},
        {"±30 %", {0.02}, {0.30}},
        {"bias +60 µs, ±20 %", {0.02, 60, -60}, {0.20, 60, -60}},
        {"+60 µs on another receiver, ±10 %", {0.02, 0, 0}, {0.10, 60, -60}},
    };
    const std::pair<Learning, const char*> learnings[] = {{Learning::kOneCapture, "one capture"},
                                                          {Learning::kThreePresses, "three presses"},
                                                          {Learning::kAsSent, "as sent"}};
    std::printf(
        "\n\nPresses: %% of presses whose Entry ran exactly once (framing off / on), %d presses each, "
        "tolerance %d %%\n\n| remote | keys learned |",
        options.presses, options.tolerance);
    for (const Condition& c : conditions) std::printf(" %s |", c.name);
    std::printf("\n|---|---|");
    for (size_t i = 0; i < conditions.size(); ++i) std::printf("---|");
    std::printf("\n");
    std::vector<std::vector<OnceScore>> totals(6, std::vector<OnceScore>(conditions.size()));
    for (const CapturedRemote& remote : remotes) {
        for (size_t l = 0; l < 3; ++l) {
            std::printf("| %s | %s |", remote.name.c_str(), learnings[l].second);
            for (size_t c = 0; c < conditions.size(); ++c) {
                OnceScore scores[2];
                for (int framing = 0; framing < 2; ++framing) {
                    scores[framing] = RunPresses(remote, conditions[c], static_cast<uint32_t>(c),
                                                 learnings[l].first, framing == 1, options);
                    totals[l * 2 + static_cast<size_t>(framing)][c].Add(scores[framing]);
                }
                std::printf(" %.1f / %.1f |", scores[0].Percent(scores[0].once),
                            scores[1].Percent(scores[1].once));
            }
            std::printf("\n");
        }
    }
    std::printf(
        "\nAll remotes: once / twice or more / missed / another key's Entry (%%)\n\n"
        "| keys learned | framing | condition | once | twice | missed | other key |\n"
        "|---|---|---|---|---|---|---|\n");
    for (size_t l = 0; l < 3; ++l) {
        for (int framing = 0; framing < 2; ++framing) {
            for (size_t c = 0; c < conditions.size(); ++c) {
                const OnceScore& s = totals[l * 2 + static_cast<size_t>(framing)][c];
                std::printf("| %s | %s | %s | %.2f | %.2f | %.2f | %.2f |\n", learnings[l].second,
                            framing ? "on" : "off", conditions[c].name, s.Percent(s.once), s.Percent(s.twice),
                            s.Percent(s.missed), s.Percent(s.wrong));
            }
        }
    }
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

void PrintTotals(const char* title, const std::vector<const char*>& modes,
                 const std::vector<std::string>& levels, const std::vector<std::vector<Score>>& totals) {
    std::printf(
        "\n%s: right / another key / right key late / missed (%%), extra, repeats (count), added latency "
        "mean / "
        "max (ms)\n\n"
        "| mode | condition | right | another key | late | missed | extra | repeats | latency |\n"
        "|---|---|---|---|---|---|---|---|---|\n",
        title);
    for (size_t mode = 0; mode < modes.size(); ++mode) {
        for (size_t j = 0; j < levels.size(); ++j) {
            const Score& s = totals[mode][j];
            std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f | %d | %d | %.1f / %.1f |\n", modes[mode],
                        levels[j].c_str(), s.Percent(s.right), s.Percent(s.wrong), s.Percent(s.late),
                        s.Percent(s.missed), s.extra, s.repeats, s.MeanLatencyMs(), s.latencyMaxUs / 1000.0);
        }
    }
}

void GeneratedRemotes(const Options& options) {
    const std::vector<TestRemote> remotes = MakeTestRemotes(options.seed);
    const double jitters[] = {0.05, 0.10, 0.15, 0.20, 0.25, 0.30};
    std::vector<std::string> levels;
    for (double j : jitters) levels.push_back("±" + std::to_string(static_cast<int>(j * 100 + 0.5)) + " %");
    std::printf("%% right (off / on) at jitter, %d presses each, tolerance %d %%\n\n", options.presses,
                options.tolerance);
    std::printf("| remote | added ms (on) |");
    for (const std::string& level : levels) std::printf(" %s |", level.c_str());
    std::printf("\n|---|---|");
    for (size_t i = 0; i < levels.size(); ++i) std::printf("---|");
    std::printf("\n");
    std::vector<std::vector<Score>> totals(2, std::vector<Score>(levels.size()));
    for (const TestRemote& remote : remotes) {
        Score latency;
        std::string row;
        for (size_t j = 0; j < levels.size(); ++j) {
            const Score off = Run(remote, jitters[j], false, options);
            const Score on = Run(remote, jitters[j], true, options);
            totals[0][j].Add(off);
            totals[1][j].Add(on);
            latency.Add(on);
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.1f / %.1f |", off.Percent(off.right), on.Percent(on.right));
            row += cell;
        }
        std::printf("| %s | %.1f |%s\n", remote.name.c_str(), latency.MeanLatencyMs(), row.c_str());
    }
    PrintTotals("All remotes", {"off", "on"}, levels, totals);
}

void CapturedRemotes(const Options& options) {
    const std::vector<CapturedRemote> remotes = MakeCapturedRemotes(options.seed);
    std::vector<Condition> conditions = {
        {"±5 %", {0.02}, {0.05}},  {"±10 %", {0.02}, {0.10}}, {"±15 %", {0.02}, {0.15}},
        {"±20 %", {0.02}, {0.20}}, {"±25 %", {0.02}, {0.25}}, {"±30 %", {0.02}, {0.30}},
    };
    // Receivers that lengthen marks and shorten spaces, or the reverse; then keys learned through a
    // receiver without bias and pressed through one with it.
    conditions.push_back({"bias +60 µs, ±20 %", {0.02, 60, -60}, {0.20, 60, -60}});
    conditions.push_back({"bias −60 µs, ±20 %", {0.02, -60, 60}, {0.20, -60, 60}});
    conditions.push_back({"+60 µs on another receiver, ±10 %", {0.02, 0, 0}, {0.10, 60, -60}});
    // Every duration 32 % long or short: at the edge of the 35 % tolerance.
    conditions.push_back({"edge +32 %", {0.0, 0, 0}, {0.01, 0, 0}, 1.32});
    conditions.push_back({"edge −32 %", {0.0, 0, 0}, {0.01, 0, 0}, 0.68});

    std::printf("\n\nCaptured remotes: %% right (off / on / raw codes), %d presses each, tolerance %d %%\n\n",
                options.presses, options.tolerance);
    std::printf("| remote | keys | added ms mean / max (on) |");
    for (const Condition& c : conditions) std::printf(" %s |", c.name);
    std::printf("\n|---|---|---|");
    for (size_t i = 0; i < conditions.size(); ++i) std::printf("---|");
    std::printf("\n");
    const Mode modes[] = {Mode::kOff, Mode::kOn, Mode::kRaw};
    std::vector<std::vector<Score>> totals(3, std::vector<Score>(conditions.size()));
    for (const CapturedRemote& remote : remotes) {
        Score latency;
        std::string row;
        for (size_t c = 0; c < conditions.size(); ++c) {
            Score scores[3];
            for (int m = 0; m < 3; ++m) {
                scores[m] = RunCaptured(remote, conditions[c], static_cast<uint32_t>(c), modes[m], options);
                totals[static_cast<size_t>(m)][c].Add(scores[m]);
            }
            latency.Add(scores[1]);
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.1f / %.1f / %.1f |", scores[0].Percent(scores[0].right),
                          scores[1].Percent(scores[1].right), scores[2].Percent(scores[2].right));
            row += cell;
        }
        std::printf("| %s | %d | %.1f / %.1f |%s\n", remote.name.c_str(), remote.keyCount(),
                    latency.MeanLatencyMs(), latency.latencyMaxUs / 1000.0, row.c_str());
    }
    std::vector<std::string> levels;
    for (const Condition& c : conditions) levels.emplace_back(c.name);
    PrintTotals("All captured remotes", {"off", "on", "raw codes"}, levels, totals);
}

}  // namespace
}  // namespace zembrix::bench

int main(int argc, char** argv) {
    using namespace zembrix::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    GeneratedRemotes(options);
    CapturedRemotes(options);
    PressesRunOnce(options);
    PrintLearnedFromPresses(MakeTestRemotes(options.seed), options.presses, options.seed, options.tolerance);
    return 0;
}
