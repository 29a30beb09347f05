// One stream of presses as a person makes them, through the headless runner, reaching its three
// consumers at once: LIRC's irw on the lircd socket, mosquitto_sub on a real broker, and the
// Entries of the Group in force (each starts a script that appends a line to a trace file). Each
// must count the same presses, and irw and MQTT the same repeats.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../model/temp_folder.h"
#include "e2e_process.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "mqtt_test_broker.h"

namespace zembrix::e2e {
namespace {

using namespace std::chrono_literals;
using Durations = std::vector<uint32_t>;
using Counts = std::map<std::string, int>;

// NEC: 9000/4500 header, 32 bits LSB first (address, its inverse, command, its inverse) of a 560
// mark and a 560 or 1690 space, a 560 trailer. A held button sends a repeat frame (9000/2250/560)
// every 108 ms, the first one 108 ms after the code began.
constexpr uint32_t kNecPeriodUs = 108'000;
Durations NecFrame(uint8_t address, uint8_t command) {
    const uint32_t bits =
        address | (~address & 0xFFu) << 8 | uint32_t{command} << 16 | (~command & 0xFFu) << 24;
    Durations frame = {9000, 4500};
    for (int i = 0; i < 32; ++i) {
        frame.push_back(560);
        frame.push_back((bits >> i) & 1 ? 1690 : 560);
    }
    frame.push_back(560);
    return frame;
}
const Durations kNecRepeat = {9000, 2250, 560};

// RC5: 14 bits of 1778 µs, Manchester coded (a 1 is a space then a mark of 889 µs each, a 0 the
// reverse), MSB first: two start bits, the toggle, 5 bits of address, 6 of command. The first
// half of the first start bit is the silence before the frame. A held button sends the frame
// again every 113.778 ms with the same toggle; the next press flips it.
constexpr uint32_t kRc5PeriodUs = 113'778;
Durations Rc5Frame(uint8_t address, uint8_t command, bool toggle) {
    const uint32_t bits = 0b11u << 12 | uint32_t{toggle} << 11 | uint32_t{address} << 6 | command;
    std::vector<bool> marks;  // the level of each half bit
    for (int i = 13; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        marks.push_back(!one);
        marks.push_back(one);
    }
    Durations frame;
    bool level = false;
    for (size_t i = 1; i < marks.size(); ++i) {  // from the first mark
        if (!frame.empty() && marks[i] == level) {
            frame.back() += 889;
        } else {
            frame.push_back(889);
            level = marks[i];
        }
    }
    if (!level) frame.pop_back();  // a frame ends with its last mark
    return frame;
}

uint32_t LengthOf(const Durations& durations) {
    uint32_t sum = 0;
    for (uint32_t d : durations) sum += d;
    return sum;
}

// The durations a receiver gives for a person pressing buttons: every duration off by up to
// `jitter` (a fraction), a held button's frames as far apart as its remote sends them. Counts the
// presses and repeats it was given.
class PersonAtTheRemote {
  public:
    explicit PersonAtTheRemote(double jitter) : jitter_(jitter) { Add(40'000); }  // the first edge's

    // A press of an NEC button held for `repeats` repeat frames after its code.
    void NecPress(const std::string& key, const Durations& code, int repeats) {
        Begin(key, repeats);
        Frame(code, kNecPeriodUs);
        for (int i = 0; i < repeats; ++i) Frame(kNecRepeat, kNecPeriodUs);
    }
    // A press of an RC5 button during which the remote sends its frame `copies` times.
    void Rc5Press(const std::string& key, uint8_t address, uint8_t command, int copies) {
        Begin(key, copies - 1);
        const bool toggle = toggles_[key]++ % 2 == 1;
        for (int i = 0; i < copies; ++i) Frame(Rc5Frame(address, command, toggle), kRc5PeriodUs);
    }
    // A flash of light or a stray pulse before the remote's code.
    void Noise() {
        Mark(180);
        spaceUs_ += 7'000;
    }
    // The hand away from the button: more silence after the last frame's period.
    void Silence(uint32_t us) { spaceUs_ += us; }

    // The stream, ending with the silence after the last press.
    std::string text() {
        if (spaceUs_ != 0) Add(spaceUs_);
        spaceUs_ = 0;
        return text_.str();
    }
    const Counts& presses() const { return presses_; }
    const Counts& repeats() const { return repeats_; }

  private:
    void Begin(const std::string& key, int repeats) {
        ++presses_[key];
        repeats_[key] += repeats;
    }
    // A frame (mark first, ending with a mark), then silence up to where the next frame of a held
    // button would begin.
    void Frame(const Durations& frame, uint32_t periodUs) {
        for (size_t i = 0; i < frame.size(); ++i) i % 2 == 0 ? Mark(frame[i]) : Add(frame[i]);
        spaceUs_ = periodUs - LengthOf(frame);
    }
    void Mark(uint32_t us) {
        if (spaceUs_ != 0) Add(spaceUs_);
        spaceUs_ = 0;
        Add(us);
    }
    void Add(uint32_t us) {
        std::uniform_real_distribution<double> off(-jitter_, jitter_);
        text_ << static_cast<uint32_t>(us * (1.0 + off(random_))) << '\n';
    }

    double jitter_;
    std::mt19937 random_{34};
    std::ostringstream text_;
    uint32_t spaceUs_ = 0;  // silence not yet written: it ends at the next mark
    Counts presses_;
    Counts repeats_;
    std::map<std::string, int> toggles_;
};

struct Button {
    std::string name;
    Durations learned;  // one frame, as the remote sends it
};

const Button kPower{"Power", NecFrame(0x04, 0x08)};
const Button kVolumeUp{"VolumeUp", NecFrame(0x04, 0x02)};
const Button kPlay{"Play", Rc5Frame(0x05, 0x35, false)};
const Button kStop{"Stop", Rc5Frame(0x05, 0x36, true)};  // learned from a press with the toggle set

// The evening's presses. Presses are 300 ms or more apart unless said otherwise.
PersonAtTheRemote Evening() {
    PersonAtTheRemote person(0.07);
    person.Noise();
    person.NecPress(kPower.name, kPower.learned, 1);  // a tap: the code and one repeat frame
    person.Silence(400'000);
    person.NecPress(kVolumeUp.name, kVolumeUp.learned, 9);  // held for a second
    person.Silence(350'000);
    person.Rc5Press(kPlay.name, 0x05, 0x35, 2);
    person.Silence(300'000);
    person.Noise();
    person.Rc5Press(kPlay.name, 0x05, 0x35, 3);  // the other toggle
    person.Silence(500'000);
    // Twice quickly: 220 ms of silence between, more than the 162 ms that ends an NEC press.
    person.NecPress(kPower.name, kPower.learned, 0);
    person.Silence(180'000);
    person.NecPress(kPower.name, kPower.learned, 1);
    person.Silence(300'000);
    // Twice very quickly, 130 ms of silence between: only the toggle tells the presses apart.
    person.Rc5Press(kStop.name, 0x05, 0x36, 1);
    person.Silence(40'000);
    person.Rc5Press(kStop.name, 0x05, 0x36, 2);
    person.Silence(300'000);
    person.NecPress(kVolumeUp.name, kVolumeUp.learned, 2);
    person.Silence(600'000);
    return person;
}

// The buttons and two Groups: "TV" in force, each button's Entry starting a script that appends
// the button's name to trace.txt; "Radio" has an Entry on Power that must not run.
void WriteDataFolder(const zembrix::testing::TempFolder& folder) {
    model::KeyDatabase db;
    for (const Button& button : {kPower, kVolumeUp, kPlay, kStop}) db.AppendKey(button.name, button.learned);
    const auto script = [&](const std::string& line) {
        const std::string path = folder.File(line + ".sh");
        folder.Write(line + ".sh", "#!/bin/sh\necho " + line + " >> \"" + folder.File("trace.txt") + "\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    const int tv = db.AddGroup("TV");
    const int radio = db.AddGroup("Radio");
    const auto entry = [&](int group, int key, const std::string& program) {
        model::EntrySlot slot;
        slot.groupName = group == tv ? "TV" : "Radio";
        slot.entryName = "Trace";
        slot.keyName = db.keyNames()[key];
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = program;
        slot.entryInUse = 1;
        db.SetSlot(group, key, slot);
    };
    for (int key = 0; key < 4; ++key) entry(tv, key, script(db.keyNames()[key]));
    entry(radio, 0, script("RadioPower"));
    db.SetActiveGroup(tv);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink));
}

int UnixEntriesFor(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(table, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            ++count;
    return count;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PressConsumersTest, IrwMqttAndTheEntriesCountTheSamePresses) {
    zembrix::testing::TempFolder folder;
    WriteDataFolder(folder);
    const std::string fifo = folder.File("receiver");
    const std::string socket = folder.File("run/lircd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    zembrix::testing::TestBroker broker(folder.path());
    ASSERT_TRUE(broker.Start());

    const std::string events = "zembrix/den/event";
    const std::string availability = "zembrix/den/availability";
    ChildProcess subscriber({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q",
                             "1", "-v", "-t", events, "-t", availability});
    ChildProcess runner({ZEMBRIX_HEADLESS_PROGRAM, "--dir", folder.path(), "--replay", fifo, "--lircd-socket",
                         socket, "--mqtt", broker.url(), "--mqtt-node", "den"});
    // Held open (for reading too, so that opening never waits) until the stream has gone in.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    // The runner is on the broker once its availability reaches the subscriber (who subscribed to
    // the events first), and serves the socket once the socket is listed.
    std::optional<std::string> line;
    while ((line = subscriber.NextLine(30s)) && *line != availability + " online") {
    }
    ASSERT_TRUE(line) << "the runner never came online";
    for (int i = 0; i < 3000 && UnixEntriesFor(socket) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(UnixEntriesFor(socket), 0);
    ChildProcess irw({"irw", socket});
    // Listed twice once irw is connected: the listening socket and the one accepted for irw.
    for (int i = 0; i < 3000 && UnixEntriesFor(socket) < 2; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);  // accepted by the server's thread

    PersonAtTheRemote person = Evening();
    const std::string stream = person.text();
    ASSERT_EQ(::write(writer, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    ::close(writer);

    // The runner ends at the end of the stream, after saying goodbye to the broker.
    Counts mqttPresses, mqttRepeats;
    while ((line = subscriber.NextLine(60s)) && *line != availability + " offline") {
        if (line->rfind(events + " ", 0) != 0) continue;
        const auto event = nlohmann::json::parse(line->substr(events.size() + 1));
        EXPECT_EQ(event["group"], "TV");
        if (event["event"] == "press") ++mqttPresses[event["event_type"]];
        if (event["event"] == "repeat") ++mqttRepeats[event["event_type"]];
    }
    ASSERT_TRUE(line) << "the runner never went offline";

    // Its status lines: one per Entry run, read to the end of the run.
    Counts launched;
    while ((line = runner.NextLine(60s))) {
        const std::vector<std::string> fields = Words(*line);
        if (fields.size() >= 2 && fields.back() == "Launch") ++launched[fields[1]];
    }

    Counts irwPresses, irwRepeats;
    while ((line = irw.NextLine(30s))) {
        const std::vector<std::string> fields = Words(*line);
        ASSERT_EQ(fields.size(), 4u) << *line;
        EXPECT_EQ(fields[3], "zembrix");
        ++(fields[1] == "00" ? irwPresses : irwRepeats)[fields[2]];
    }

    // The scripts were started before the runner ended; their lines follow.
    int started = 0;
    for (const auto& [key, count] : launched) started += count;
    std::vector<std::string> trace;
    for (int i = 0; i < 3000; ++i) {
        trace = Lines(folder.Read("trace.txt"));
        if (static_cast<int>(trace.size()) >= started) break;
        std::this_thread::sleep_for(10ms);
    }
    Counts traced;
    for (const std::string& entry : trace) ++traced[entry];

    EXPECT_EQ(person.presses(), (Counts{{"Power", 3}, {"VolumeUp", 2}, {"Play", 2}, {"Stop", 2}}));
    EXPECT_EQ(irwPresses, person.presses());
    EXPECT_EQ(mqttPresses, person.presses());
    EXPECT_EQ(launched, person.presses());
    EXPECT_EQ(traced, person.presses());  // the held VolumeUp among them ran once
    EXPECT_EQ(irwRepeats, person.repeats());
    EXPECT_EQ(mqttRepeats, person.repeats());
}

}  // namespace
}  // namespace zembrix::e2e
