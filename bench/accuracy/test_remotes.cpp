/*
 * Builds synthetic infrared remote signals for an accuracy benchmark as lists of microsecond
 * durations that start and end on a mark. Each protocol encoder turns an address and a command
 * into bits. PulseDistance turns those bits into durations for space-coded protocols, and
 * FromLevels does it for the biphase ones. Frames and the two Press methods join frames with gaps
 * that keep frame starts one period apart. MakeTestRemotes and MakeCapturedRemotes draw every
 * address, command and key count from one seeded std::mt19937, so a seed reproduces the same
 * remotes only while the draws keep their order. Receive then distorts an ideal press with bias
 * and jitter.
 */
#include "test_remotes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace zembrix::bench {
namespace {

using Durations = std::vector<uint32_t>;
using Bits = std::vector<bool>;

// Example: value 0x05 with count 4 appends 1, 0, 1, 0.
void AppendBits(Bits& bits, uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) bits.push_back(((value >> i) & 1u) != 0);
}

// Example: value 0x05 with count 4 appends 0, 1, 0, 1, so the highest requested bit goes out
// first.
void AppendBitsMsbFirst(Bits& bits, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1u) != 0);
}

// The 0u seed makes the sum a uint32_t.
uint32_t Sum(const Durations& durations) { return std::accumulate(durations.begin(), durations.end(), 0u); }

// Header (if any), a mark before each bit's space, a closing mark.
Durations PulseDistance(uint32_t headerMark, uint32_t headerSpace, uint32_t bitMark, uint32_t zeroSpace,
                        uint32_t oneSpace, const Bits& bits) {
    Durations out;
    // A zero headerMark means no header, as Sharp uses, so the frame starts on the first bit's
    // mark.
    if (headerMark != 0) out = {headerMark, headerSpace};
    for (bool bit : bits) {
        out.push_back(bitMark);
        out.push_back(bit ? oneSpace : zeroSpace);
    }
    // The closing mark bounds the last bit's space so it can be measured. A frame with a header
    // holds 2 + 2n + 1 durations for n bits.
    out.push_back(bitMark);
    return out;
}

// Levels (true = mark) of half-bit units into durations; the idle space before and after is dropped.
Durations FromLevels(const std::vector<std::pair<bool, uint32_t>>& levels) {
    Durations out;
    bool current = false;
    for (const auto& [mark, length] : levels) {
        // Leading spaces are skipped so the result starts on a mark.
        if (out.empty() && !mark) continue;
        // Adjacent half-bits at one level merge. In RC5, a 1 followed by a 0 gives (space,
        // 889)(mark, 889)(mark, 889)(space, 889), which becomes one 1778 mark.
        if (!out.empty() && mark == current) {
            out.back() += length;
        } else {
            out.push_back(length);
            current = mark;
        }
    }
    // A trailing space is dropped so the result ends on a mark.
    if (!out.empty() && !current) out.pop_back();
    return out;
}

// Frames joined by the gap that keeps their starts `period` apart.
Durations Frames(const Durations& frame, int count, uint32_t period) {
    Durations out;
    for (int i = 0; i < count; ++i) {
        // The gap is period minus the frame's length, so the frame must be shorter than period.
        if (i > 0) out.push_back(period - Sum(frame));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Durations Nec(uint32_t address, uint32_t command) {
    Bits bits;
    AppendBits(bits, address, 8);
    // The inverse is masked to 8 bits because ~ flips all 32.
    AppendBits(bits, ~address & 0xFF, 8);
    AppendBits(bits, command, 8);
    AppendBits(bits, ~command & 0xFF, 8);
    return PulseDistance(9000, 4500, 560, 560, 1690, bits);
}

Durations Samsung(uint32_t address, uint32_t command) {
    Bits bits;
    AppendBits(bits, address, 8);
    // The address byte is sent twice, not inverted.
    AppendBits(bits, address, 8);
    AppendBits(bits, command, 8);
    AppendBits(bits, ~command & 0xFF, 8);
    return PulseDistance(4500, 4500, 560, 560, 1690, bits);
}

Durations Jvc(uint32_t address, uint32_t command) {
    Bits bits;
    AppendBits(bits, address, 8);
    AppendBits(bits, command, 8);
    return PulseDistance(8400, 4200, 526, 526, 1578, bits);
}

Durations Kaseikyo(uint32_t address, uint32_t command) {
    Bits bits;
    AppendBits(bits, 0x2002, 16);        // vendor
    const uint32_t b2 = address & 0xF0;  // the low half: the vendor's parity, 0 for 0x2002
    const uint32_t b3 = (address >> 8) & 0xFF;
    AppendBits(bits, b2, 8);
    AppendBits(bits, b3, 8);
    AppendBits(bits, command, 8);
    // The check byte XORs the three bytes. Example: b2 0x30, b3 0x12 and command 0x45 give 0x30 ^
    // 0x12 = 0x22, and 0x22 ^ 0x45 = 0x67.
    AppendBits(bits, (b2 ^ b3 ^ command) & 0xFF, 8);
    return PulseDistance(3456, 1728, 432, 432, 1296, bits);
}

// A Sharp frame has 5 address bits, 8 command bits and two closing bits: 1, 0 when plain and 0, 1
// when inverted. There is no header, so the frame is 31 durations.
Durations SharpFrame(uint32_t address, uint32_t command, bool inverted) {
    Bits bits;
    AppendBits(bits, address, 5);
    AppendBits(bits, inverted ? ~command & 0xFF : command, 8);
    bits.push_back(!inverted);
    bits.push_back(inverted);
    return PulseDistance(0, 0, 320, 680, 1680, bits);
}

Durations Sharp(uint32_t address, uint32_t command) {
    Durations out = SharpFrame(address, command, false);
    const Durations second = SharpFrame(address, command, true);
    // A 40000 µs space separates the plain frame from the inverted one.
    out.push_back(40000);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Sony: the bit is in the mark's width; a press sends the frame three times, 45 ms apart.
Durations Sony(int bitCount, uint32_t address, uint32_t command) {
    // The 2400 mark opens the frame. Each bit is then a 600 space followed by a 1200 or 600 mark,
    // so a frame is 2 * bitCount + 1 durations.
    Durations frame = {2400};
    Bits bits;
    AppendBits(bits, command, 7);
    AppendBits(bits, address, bitCount - 7);
    for (bool bit : bits) {
        frame.push_back(600);
        frame.push_back(bit ? 1200 : 600);
    }
    return Frames(frame, 3, 45000);
}

Durations Rc5(uint32_t address, uint32_t command) {
    // The 14 bits are 3 fixed bits, 5 address bits and 6 command bits. A one is a space half
    // followed by a mark half, and FromLevels drops the first start bit's leading space.
    Bits bits = {true, true, false};  // start bits, toggle (held still: a template learns one state)
    AppendBitsMsbFirst(bits, address, 5);
    AppendBitsMsbFirst(bits, command, 6);
    std::vector<std::pair<bool, uint32_t>> levels;
    for (bool bit : bits) {
        levels.emplace_back(!bit, 889);
        levels.emplace_back(bit, 889);
    }
    return FromLevels(levels);
}

Durations Rc6(uint32_t address, uint32_t command) {
    // The header is a 2666 mark and an 889 space. In this lambda a one is mark then space, the
    // reverse of Rc5.
    std::vector<std::pair<bool, uint32_t>> levels = {{true, 2666}, {false, 889}};
    auto bit = [&levels](bool one, uint32_t unit) {
        levels.emplace_back(one, unit);
        levels.emplace_back(!one, unit);
    };
    bit(true, 444);
    for (int i = 0; i < 3; ++i) bit(false, 444);  // mode 0
    bit(false, 889);                              // trailer (toggle), twice as long
    Bits bits;
    AppendBitsMsbFirst(bits, address, 8);
    AppendBitsMsbFirst(bits, command, 8);
    for (bool b : bits) bit(b, 444);
    return FromLevels(levels);
}

// RC-MM: two bits per symbol in one of four space lengths.
Durations Rcmm(uint32_t data) {
    // A data value fills 12 two-bit symbols, the top pair (bits 23 and 22) first, and bits above
    // 23 are ignored. Every symbol mark is 167.
    static constexpr uint32_t kSpaces[4] = {278, 444, 611, 778};
    Durations out = {417, 278};
    for (int i = 11; i >= 0; --i) {
        out.push_back(167);
        out.push_back(kSpaces[(data >> (2 * i)) & 3u]);
    }
    out.push_back(167);
    return out;
}

// Four space levels about 30 % apart; codes of two lengths, the short ones first in key order.
constexpr uint32_t kCloseLevels[4] = {400, 520, 680, 880};

// Each symbol must lie in 0..3 because it indexes kCloseLevels directly. The header is 1200/600
// and every mark is 300.
Durations CloseLevels(const std::vector<int>& symbols) {
    Durations out = {1200, 600};
    for (int symbol : symbols) {
        out.push_back(300);
        out.push_back(kCloseLevels[symbol]);
    }
    out.push_back(300);
    return out;
}

// Codes of one length that no jitter up to 30 % can turn into each other: somewhere a pair of
// symbols at the lowest and the highest level.
bool FarApart(const std::vector<int>& a, const std::vector<int>& b) {
    // Only the levels 0 and 3 (400 and 880) differ by 3. Only the overlap of the two codes is
    // compared.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::abs(a[i] - b[i]) == 3) return true;
    return false;
}

std::vector<uint32_t> DistinctValues(std::mt19937& random, int count, uint32_t limit) {
    // Shuffles 0..limit-1 and keeps the first count values, which are distinct while count does
    // not exceed limit. Example: limit 256 and count 16 give 16 different commands.
    std::vector<uint32_t> values(limit);
    std::iota(values.begin(), values.end(), 0u);
    std::shuffle(values.begin(), values.end(), random);
    values.resize(static_cast<size_t>(count));
    return values;
}

TestRemote Simple(std::string name, int keys, std::mt19937& random, uint32_t commandLimit,
                  Durations (*encode)(uint32_t, uint32_t)) {
    TestRemote remote;
    remote.name = std::move(name);
    // The address is drawn before the commands, and that draw order fixes what a seed yields.
    const uint32_t address = random() & 0xFF;
    for (uint32_t command : DistinctValues(random, keys, commandLimit)) {
        remote.presses.push_back(encode(address, command));
        // Learned is the whole press, so recognition is expected at the press's end.
        remote.learned.push_back(remote.presses.back());
    }
    return remote;
}

}  // namespace

IdealPress TestRemote::Press(int key, int hold) const {
    // Recognised where the learned part ends: the whole press, or its first frame.
    IdealPress press{presses[static_cast<size_t>(key)], learned[static_cast<size_t>(key)].size()};
    // Without a repeat code, hold has no effect.
    if (repeatCode.empty()) return press;
    // previous is the length of the last frame sent, so each gap puts frame starts framePeriodUs
    // apart. For NEC, the frame sums to 67980, so the first gap is 108000 − 67980 = 40020. The
    // repeat code sums to 11810, so later gaps are 96190.
    uint32_t previous = Sum(press.durations);
    for (int i = 0; i < hold; ++i) {
        press.durations.push_back(framePeriodUs - previous);
        press.durations.insert(press.durations.end(), repeatCode.begin(), repeatCode.end());
        previous = Sum(repeatCode);
    }
    return press;
}

std::vector<TestRemote> MakeTestRemotes(uint32_t seed) {
    std::mt19937 random(seed);
    constexpr int kKeys = 16;
    std::vector<TestRemote> remotes;
    // Each remote draws from the shared generator in turn, so inserting a remote changes every one
    // after it.
    remotes.push_back(Simple("NEC", kKeys, random, 256, Nec));
    {
        TestRemote remote = Simple("NEC + repeat codes", kKeys, random, 256, Nec);
        remote.repeatCode = {9000, 2250, 560};
        remote.framePeriodUs = 108000;
        remotes.push_back(std::move(remote));
    }
    // The limit is 64 because RC5 carries 6 command bits.
    remotes.push_back(Simple("RC5", kKeys, random, 64, Rc5));
    remotes.push_back(Simple("RC6", kKeys, random, 256, Rc6));
    for (int bits : {12, 15, 20}) {
        TestRemote remote;
        remote.name = "Sony " + std::to_string(bits);
        // The mask keeps bits − 7 address bits: 0x1F for 12 bits. The limit of 128 matches the 7
        // command bits.
        const uint32_t address = random() & ((1u << (bits - 7)) - 1);
        for (uint32_t command : DistinctValues(random, kKeys, 128)) {
            remote.presses.push_back(Sony(bits, address, command));
            remote.learned.push_back(remote.presses.back());
        }
        remotes.push_back(std::move(remote));
    }
    remotes.push_back(Simple("Samsung", kKeys, random, 256, Samsung));
    remotes.push_back(Simple("JVC", kKeys, random, 256, Jvc));
    remotes.push_back(Simple("Panasonic/Kaseikyo", kKeys, random, 256, Kaseikyo));
    remotes.push_back(Simple("Sharp", kKeys, random, 256, Sharp));
    {
        TestRemote remote;
        remote.name = "RC-MM";
        for (uint32_t data : DistinctValues(random, kKeys, 4096)) {
            // 0xA30 fills symbol bits 12–23, and the 12-bit data fills the rest.
            remote.presses.push_back(Rcmm((0xA30u << 12) | data));
            remote.learned.push_back(remote.presses.back());
        }
        remotes.push_back(std::move(remote));
    }
    {
        // Every press sends its frame twice; some keys were learned from one frame only.
        TestRemote remote;
        remote.name = "Two frames, some learned as one";
        for (uint32_t command : DistinctValues(random, kKeys, 256)) {
            const Durations frame = Jvc(0x5A, command);
            remote.presses.push_back(Frames(frame, 2, 60000));
            // presses.size() is k + 1 after the push, so keys 0, 4, 8 and 12 (4 of 16) are learned
            // from one frame.
            remote.learned.push_back(remote.presses.size() % 4 == 1 ? frame : remote.presses.back());
        }
        remotes.push_back(std::move(remote));
    }
    {
        // A first frame common to all keys, which on its own is a key of its own.
        TestRemote remote;
        remote.name = "Shared first frame";
        // Key 0 is the prefix alone, and keys 1–15 send it, a 25000 µs space, then a second frame
        // with address 0x22.
        const Durations prefix = Jvc(0x11, 0x00);
        remote.presses.push_back(prefix);
        // command + 1 puts the second frame's command in 1..255.
        for (uint32_t command : DistinctValues(random, kKeys - 1, 255)) {
            Durations press = prefix;
            press.push_back(25000);
            const Durations second = Jvc(0x22, command + 1);
            press.insert(press.end(), second.begin(), second.end());
            remote.presses.push_back(press);
        }
        remote.learned = remote.presses;
        remotes.push_back(std::move(remote));
    }
    {
        TestRemote remote;
        remote.name = "Close 4-level codes";
        std::vector<std::vector<int>> codes;
        // A candidate is kept only if it is far apart from every earlier code of its own length.
        // Codes of other lengths never block it.
        auto add = [&](size_t length, int count) {
            const size_t before = codes.size();
            int misses = 0;
            for (int made = 0; made < count;) {
                std::vector<int> symbols(length);
                for (int& symbol : symbols) symbol = static_cast<int>(random() % 4);
                const bool distinct =
                    std::all_of(codes.begin(), codes.end(), [&](const std::vector<int>& other) {
                        return other.size() != symbols.size() || FarApart(other, symbols);
                    });
                if (!distinct) {
                    // A code without a lowest or highest symbol is far from nothing: start again.
                    if (++misses == 10000) {
                        codes.resize(before);
                        made = 0;
                        misses = 0;
                    }
                    continue;
                }
                codes.push_back(symbols);
                ++made;
            }
        };
        // The 4 short codes come first, so they become keys 0–3.
        add(4, 4);
        add(12, kKeys - 4);
        for (const auto& symbols : codes) {
            remote.presses.push_back(CloseLevels(symbols));
            remote.learned.push_back(remote.presses.back());
        }
        remotes.push_back(std::move(remote));
    }
    return remotes;
}

std::vector<uint32_t> CapturedRemote::Frames(int key, int frames) const {
    const Durations& code = codes[static_cast<size_t>(key)];
    Durations out = code;
    uint32_t previous = Sum(code);
    for (int i = 1; i < frames; ++i) {
        // An empty repeatFrame repeats the code itself.
        const Durations& frame = repeatFrame.empty() ? code : repeatFrame;
        out.push_back(framePeriodUs - previous);
        out.insert(out.end(), frame.begin(), frame.end());
        previous = Sum(frame);
    }
    return out;
}

IdealPress CapturedRemote::Press(int key, int extraFrames) const {
    const int learned = learnedFrames[static_cast<size_t>(key)];
    // Example: Sony has minFrames 3 and learnedFrames 3..5. A key learned from 4 frames with
    // extraFrames 1 sends 5 frames and is recognised after the 4th.
    return {Frames(key, std::max(learned, minFrames) + extraFrames), Learned(key).size()};
}

std::vector<CapturedRemote> MakeCapturedRemotes(uint32_t seed) {
    // The +101 gives a stream different from MakeTestRemotes for the same seed.
    std::mt19937 random(seed + 101);
    std::uniform_int_distribution<int> keyCount(6, 40);
    std::vector<CapturedRemote> remotes;
    // Most captures hold one frame, many two or three: the user held the button a little while
    // learning it.
    auto learnFrames = [&](CapturedRemote& remote, int least) {
        for (int k = 0; k < remote.keyCount(); ++k) {
            // Picks 0–4 add nothing, 5–7 add one frame and 8–9 add two, so the odds are 50 %, 30 %
            // and 20 %.
            const uint32_t pick = random() % 10;
            remote.learnedFrames.push_back(least + (pick < 5 ? 0 : pick < 8 ? 1 : 2));
        }
    };
    auto simple = [&](std::string name, uint32_t commandLimit, Durations (*encode)(uint32_t, uint32_t),
                      uint32_t period) {
        CapturedRemote remote;
        remote.name = std::move(name);
        remote.framePeriodUs = period;
        const uint32_t address = random() & 0xFF;
        // keyCount draws from random once per remote, between the address draw and the shuffle.
        for (uint32_t command : DistinctValues(random, keyCount(random), commandLimit))
            remote.codes.push_back(encode(address, command));
        learnFrames(remote, 1);
        return remote;
    };
    {
        // NEC: held, a short repeat frame follows the code 40 ms later, then every 108 ms.
        CapturedRemote remote = simple("NEC, learned while held", 256, Nec, 108000);
        remote.repeatFrame = {9000, 2250, 560};
        remotes.push_back(std::move(remote));
    }
    remotes.push_back(simple("Samsung", 256, Samsung, 108000));
    remotes.push_back(simple("JVC", 256, Jvc, 60000));
    remotes.push_back(simple("Panasonic/Kaseikyo", 256, Kaseikyo, 130000));
    remotes.push_back(simple("RC5", 64, Rc5, 114000));
    remotes.push_back(simple("RC6", 256, Rc6, 107000));
    for (int bits : {12, 20}) {
        // Sony: a press sends at least three frames, 45 ms apart.
        CapturedRemote remote;
        remote.name = "Sony " + std::to_string(bits);
        remote.framePeriodUs = 45000;
        remote.minFrames = 3;
        const uint32_t address = random() & ((1u << (bits - 7)) - 1);
        for (uint32_t command : DistinctValues(random, keyCount(random), 128)) {
            const Durations press = Sony(bits, address, command);
            // Keeps the first frame of the three-frame press: 2 * bits + 1 durations. Frames
            // repeats it every 45000 µs.
            remote.codes.emplace_back(press.begin(), press.begin() + static_cast<long>(2 * bits + 1));
        }
        // Learned captures hold 3 to 5 frames, never fewer than minFrames.
        learnFrames(remote, 3);
        remotes.push_back(std::move(remote));
    }
    {
        // RC-MM frames 28 ms apart: pauses of about 10-20 ms.
        CapturedRemote remote;
        remote.name = "RC-MM";
        remote.framePeriodUs = 28000;
        for (uint32_t data : DistinctValues(random, keyCount(random), 4096))
            remote.codes.push_back(Rcmm((0xA30u << 12) | data));
        learnFrames(remote, 1);
        remotes.push_back(std::move(remote));
    }
    {
        // A first frame every key sends, 25 ms before its own: on its own it is a key of its own.
        CapturedRemote remote;
        remote.name = "Shared first frame";
        // The prefix (32062), the 25000 space and the longest second frame (40478) stay under
        // 125000, so the gaps stay positive.
        remote.framePeriodUs = 125000;
        const Durations prefix = Jvc(0x11, 0x00);
        remote.codes.push_back(prefix);
        for (uint32_t command : DistinctValues(random, keyCount(random) - 1, 255)) {
            Durations press = prefix;
            press.push_back(25000);
            const Durations second = Jvc(0x22, command + 1);
            press.insert(press.end(), second.begin(), second.end());
            remote.codes.push_back(press);
        }
        learnFrames(remote, 1);
        remotes.push_back(std::move(remote));
    }
    return remotes;
}

std::vector<uint32_t> Receive(const std::vector<uint32_t>& ideal, const Reception& reception,
                              std::mt19937& random) {
    // Each duration gets its own draw of u.
    std::uniform_real_distribution<double> jitter(-reception.jitter, reception.jitter);
    std::vector<uint32_t> out;
    out.reserve(ideal.size());
    for (size_t i = 0; i < ideal.size(); ++i) {
        // Even indices are marks and get markBias; odd ones are spaces and get spaceBias. Example:
        // with no jitter, a 560 mark becomes 620 and a 560 space becomes 500.
        const double biased = static_cast<double>(ideal[i]) +
                              static_cast<double>(i % 2 == 0 ? reception.markBias : reception.spaceBias);
        out.push_back(
            static_cast<uint32_t>(std::max(1.0, std::lround(biased * (1.0 + jitter(random))) * 1.0)));
    }
    return out;
}

}  // namespace zembrix::bench
