// Receivers on the network through Debian's mosquitto broker on a free local port:
// - agreement: presses played as each kind of device publishes them (Tasmota codes and compact
//   raw timings, OpenMQTTGateway values and raw timings, Home Assistant's infrared receiver state,
//   another Zembrix node's durations), 50 messages per kind with held buttons, repeat frames,
//   RC5 and RC6 toggles, double and long presses, ±10 % jitter and a receiver's bias, each message
//   published when its signal ends, as the device does; the press events the bridge makes of them
//   are compared with those local recognition and press tracking make of the same timings as one
//   stream (the events are what runs the Entries);
// - latency: from the publish of a message to its press event handed to dispatch.
#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/mqtt_test_broker.h"
#include "actions/database_group_control.h"
#include "actions/mqtt_bridge.h"
#include "capture/press_feed.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"
#include "protocols/ir_protocol.h"

namespace zembrix {
namespace {

using Clock = std::chrono::steady_clock;
using capture::PressEvent;
using model::NetworkReceiverKind;

// The remote's buttons: name, protocol, address, command, the code as an ESP receiver reports it
// (IRremoteESP8266's protocol name, bits and value, first bit sent highest; RC5 and RC6 with the
// toggle bit clear), OpenMQTTGateway's number for that protocol, and how often a held button sends.
struct Button {
    const char* name;
    const char* protocol;
    uint32_t address;
    uint32_t command;
    const char* espProtocol;
    unsigned bits;
    uint64_t data;
    int omgProtocol;
    uint32_t periodUs;
};
const Button kButtons[] = {
    {"Power", "NEC", 0x40, 0x01, "NEC", 32, 0x02FD807F, 3, 108'000},
    {"Mute", "NEC", 0x40, 0x02, "NEC", 32, 0x02FD40BF, 3, 108'000},
    {"Source", "Samsung32", 0x07, 0x02, "SAMSUNG", 32, 0xE0E040BF, 7, 108'000},
    {"TvPower", "SIRC", 0x01, 0x15, "SONY", 12, 0xA90, 4, 45'000},
    {"Menu", "JVC", 0xA3, 0x17, "JVC", 16, 0xC5E8, 6, 60'000},
    // RC5 12 bits: toggle, 5 bits of address, 6 of command (0x800 the toggle).
    {"Play", "RC5", 0x05, 0x35, "RC5", 12, 0x0175, 1, 113'778},
    // RC6 mode 0, 20 bits: 3 mode bits, toggle, 8 bits of address, 8 of command (0x10000 the toggle).
    {"Guide", "RC6", 0x04, 0x0F, "RC6", 20, 0x0040F, 2, 106'667},
};
constexpr uint32_t kNecRepeat[] = {9000, 2250, 560};

bool HasToggle(const Button& b) {
    return std::string(b.protocol) == "RC5" || std::string(b.protocol) == "RC6";
}

// Manchester-coded half bits (true: mark) as durations from the first mark, ending with a mark.
std::vector<uint32_t> FromHalfBits(const std::vector<std::pair<bool, uint32_t>>& halves) {
    std::vector<uint32_t> d;
    bool level = false;
    for (const auto& [mark, us] : halves) {
        if (d.empty() && !mark) continue;
        if (!d.empty() && mark == level) {
            d.back() += us;
        } else {
            d.push_back(us);
            level = mark;
        }
    }
    if (!level) d.pop_back();
    return d;
}

// RC5 as Philips describes it: 14 bits of 1778 µs, a 1 a space then a mark, MSB first: two start
// bits, the toggle, 5 of address, 6 of command.
std::vector<uint32_t> Rc5Timings(uint32_t address, uint32_t command, bool toggle) {
    const uint32_t bits = 0b11u << 12 | uint32_t{toggle} << 11 | address << 6 | command;
    std::vector<std::pair<bool, uint32_t>> halves;
    for (int i = 13; i >= 0; --i) {
        const bool one = (bits >> i) & 1;
        halves.push_back({!one, 889});
        halves.push_back({one, 889});
    }
    return FromHalfBits(halves);
}

// RC6 mode 0: a 2666 µs leader mark and 889 space, then bits of 444 µs halves, a 1 a mark then a
// space: the start bit (1), three mode bits (0), the toggle at double length, 8 of address and 8 of
// command, MSB first.
std::vector<uint32_t> Rc6Timings(uint32_t address, uint32_t command, bool toggle) {
    std::vector<std::pair<bool, uint32_t>> halves = {{true, 2666}, {false, 889}};
    const auto bit = [&](bool one, uint32_t half) {
        halves.push_back({one, half});
        halves.push_back({!one, half});
    };
    bit(true, 444);
    for (int i = 0; i < 3; ++i) bit(false, 444);
    bit(toggle, 889);
    const uint32_t data = address << 8 | command;
    for (int i = 15; i >= 0; --i) bit((data >> i) & 1, 444);
    return FromHalfBits(halves);
}

// What the remote sends for a press's first code (`toggle` for RC5 and RC6).
std::vector<uint32_t> CodeTimings(const Button& b, bool toggle) {
    if (std::string(b.protocol) == "RC5") return Rc5Timings(b.address, b.command, toggle);
    if (std::string(b.protocol) == "RC6") return Rc6Timings(b.address, b.command, toggle);
    return protocols::Encode(b.protocol, b.address, b.command).value();
}

// One message: the frame's timings as the device measured them, the pause before it, and whether
// it is a repeat frame or a copy (for the code kinds).
struct Frame {
    int button;
    std::vector<uint32_t> durations;  // mark first, ending with a mark
    uint32_t pauseBeforeUs;
    bool repeatFrame;  // NEC's "still held"
    bool copy;         // the same code again while held (JVC's without its header)
    bool toggle;       // RC5 and RC6
};

uint32_t LengthOf(const std::vector<uint32_t>& d) { return std::accumulate(d.begin(), d.end(), 0u); }

// Presses as a person makes them on these remotes: taps, short holds, holds past the long-press
// time and double presses, with the silences people leave between presses (half a second and
// more), each held button sending as its protocol does (NEC repeat frames every 108 ms, Sony's
// code every 45 ms and at least three times, JVC's copies without header, RC5 and RC6 again with
// the same toggle, flipped at the next press).
std::vector<Frame> Script(std::mt19937& random, size_t count) {
    std::uniform_real_distribution<double> jitter(0.90, 1.10);
    std::uniform_int_distribution<int> pick(0, std::size(kButtons) - 1);
    std::vector<Frame> frames;
    std::map<int, bool> toggles;
    const int bias = 40;  // marks read long, spaces short, as many receivers do
    auto measured = [&](const std::vector<uint32_t>& sent) {
        std::vector<uint32_t> d;
        const double scale = jitter(random);
        for (size_t i = 0; i < sent.size(); ++i)
            d.push_back(static_cast<uint32_t>(std::max(50.0, sent[i] * scale + (i % 2 ? -bias : bias))));
        return d;
    };
    int press = 0;
    uint32_t pause = 500'000;
    while (frames.size() < count) {
        const int b = pick(random);
        const Button& button = kButtons[b];
        const std::string protocol = button.protocol;
        // A tap, a held button, a long hold, or a double press.
        const int kind = press++ % 4;
        const int holds = kind == 1 ? 2 : kind == 2 ? 9 : protocol == "SIRC" ? 2 : 0;
        // Of a double press, the second press: the remote's code tells it from a held button where
        // the button held sends something else (NEC) or the toggle flips (RC5, RC6). Codes the
        // remote sends again unchanged while held (Samsung, Sony, JVC) cannot be told from one
        // held back on the way closer than their release time and the margin: pressed again
        // later, they are two presses.
        const bool secondIsDouble = kind == 3 && (protocol == "NEC" || HasToggle(button));
        const int pressesOfThis = kind == 3 ? 2 : 1;
        for (int p = 0; p < pressesOfThis && frames.size() < count; ++p) {
            const bool toggle = toggles[b];
            toggles[b] = !toggle;
            const std::vector<uint32_t> code = CodeTimings(button, toggle);
            frames.push_back({b, measured(code), pause, false, false, toggle});
            uint32_t last = LengthOf(code);
            for (int h = 0; h < holds && frames.size() < count; ++h) {
                if (protocol == "NEC") {
                    const std::vector<uint32_t> repeat(std::begin(kNecRepeat), std::end(kNecRepeat));
                    frames.push_back({b, measured(repeat), button.periodUs - last, true, false, toggle});
                    last = LengthOf(repeat);
                } else {
                    std::vector<uint32_t> copy = code;
                    if (protocol == "JVC") copy.erase(copy.begin(), copy.begin() + 2);  // no header
                    frames.push_back({b, measured(copy), button.periodUs - last, false, true, toggle});
                    last = LengthOf(copy);
                }
            }
            pause = p == 0 && secondIsDouble ? 220'000 : 500'000 + 50'000 * (press % 5);
        }
    }
    frames.resize(count);
    return frames;
}

std::string Join(const std::vector<int64_t>& values, const char* separator) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? separator : "") + std::to_string(values[i]);
    return text;
}

std::vector<int64_t> Signed(const std::vector<uint32_t>& d) {
    std::vector<int64_t> s;
    for (size_t i = 0; i < d.size(); ++i) s.push_back(i % 2 ? -int64_t(d[i]) : int64_t(d[i]));
    return s;
}

// Tasmota's compact RawData: values rounded to 5 µs, each new one written out and named A, B, ...
// in turn, repeats by their letter (upper case a mark, lower case a space).
std::string TasmotaCompact(std::vector<uint32_t>& d) {
    std::vector<uint32_t> named;
    std::string text;
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = (d[i] + 2) / 5 * 5;
        const auto found = std::find(named.begin(), named.end(), d[i]);
        if (found != named.end() && found - named.begin() < 26) {
            const char letter = static_cast<char>('A' + (found - named.begin()));
            text += i % 2 ? static_cast<char>(letter - 'A' + 'a') : letter;
        } else {
            text += (i % 2 ? "-" : "+") + std::to_string(d[i]);
            named.push_back(d[i]);
        }
    }
    return text;
}

enum class Form { TasmotaCode, TasmotaRaw, OmgCode, OmgRaw, Infrared, Zembrix };
const char* FormName(Form f) {
    switch (f) {
        case Form::TasmotaCode:
            return "tasmota_code";
        case Form::TasmotaRaw:
            return "tasmota_raw";
        case Form::OmgCode:
            return "omg_code";
        case Form::OmgRaw:
            return "omg_raw";
        case Form::Infrared:
            return "infrared";
        case Form::Zembrix:
            return "zembrix";
    }
    return "";
}
NetworkReceiverKind KindOf(Form f) {
    switch (f) {
        case Form::TasmotaCode:
        case Form::TasmotaRaw:
            return NetworkReceiverKind::Tasmota;
        case Form::OmgCode:
        case Form::OmgRaw:
            return NetworkReceiverKind::OpenMqttGateway;
        case Form::Infrared:
            return NetworkReceiverKind::Infrared;
        case Form::Zembrix:
            return NetworkReceiverKind::Zembrix;
    }
    return NetworkReceiverKind::Infrared;
}

// The message a device of `form` publishes for `frame` (whose durations may be rounded on the way,
// as the device does).
std::string MessageOf(Form form, Frame& frame) {
    const Button& b = kButtons[frame.button];
    // RC5's and RC6's value carries the toggle bit.
    const std::string protocol = b.protocol;
    const uint64_t toggleBit = protocol == "RC5" ? 0x800 : protocol == "RC6" ? 0x10000 : 0;
    const uint64_t data = b.data | (frame.toggle ? toggleBit : 0);
    char hex[32];
    switch (form) {
        case Form::TasmotaCode: {
            if (frame.repeatFrame)
                return R"({"IrReceived":{"Protocol":"NEC","Bits":0,"Data":"0xFFFFFFFFFFFFFFFF","DataLSB":"0xFFFFFFFFFFFFFFFF","Repeat":1}})";
            std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(data));
            // The library marks JVC's copies without header as repeats.
            const bool repeat = frame.copy && protocol == "JVC";
            return std::string(R"({"IrReceived":{"Protocol":")") + b.espProtocol + R"(","Bits":)" +
                   std::to_string(b.bits) + R"(,"Data":")" + hex + R"(","Repeat":)" + (repeat ? "1" : "0") +
                   "}}";
        }
        case Form::TasmotaRaw: {
            const std::string compact = TasmotaCompact(frame.durations);
            return R"({"IrReceived":{"Protocol":"UNKNOWN","Bits":0,"Data":"0x0","RawData":")" + compact +
                   R"(","RawDataInfo":[)" + std::to_string(frame.durations.size()) + "," +
                   std::to_string(frame.durations.size()) + ",0]}}";
        }
        case Form::OmgCode:
            if (frame.repeatFrame)
                return R"({"value":18446744073709551615,"protocol":3,"protocol_name":"NEC","bits":0})";
            return R"({"value":)" + std::to_string(data) + R"(,"protocol":)" + std::to_string(b.omgProtocol) +
                   R"(,"protocol_name":")" + b.espProtocol + R"(","bits":)" + std::to_string(b.bits) + "}";
        case Form::OmgRaw:
            return R"({"value":0,"protocol":-1,"protocol_name":"UNKNOWN","bits":0,"raw":")" +
                   Join({frame.durations.begin(), frame.durations.end()}, ",") + R"("})";
        case Form::Infrared:
            return R"({"timings":[)" + Join(Signed(frame.durations), ",") + R"(],"modulation":38000})";
        case Form::Zembrix: {
            std::vector<uint32_t> stream = {frame.pauseBeforeUs};
            stream.insert(stream.end(), frame.durations.begin(), frame.durations.end());
            return actions::ZembrixDurationsMessage(stream);
        }
    }
    return {};
}

std::string Text(const PressEvent& e) {
    return std::to_string(e.keyIndex) + ":" + capture::PressEventName(e.kind) + ":" +
           std::to_string(e.repeat);
}

class Collect : public capture::PressEventObserver {
  public:
    void OnPressEvent(const PressEvent& e) override { events.push_back(Text(e)); }
    std::vector<std::string> events;
};

struct NoEntries : capture::KeyDispatcher {
    void DispatchKey(int) override {}
};

// Local recognition and press tracking of the frames as one stream, as the capture engine does
// it: the pause before each frame, its durations, the silence after it.
std::vector<std::string> LocalEvents(const model::KeyDatabase& db, const model::ActiveValues& active,
                                     const std::vector<Frame>& frames) {
    capture::DebugLog log;
    NoEntries none;
    capture::Recognizer recognizer(db, active, log, none, nullptr);
    capture::PressTracker tracker;
    Collect collect;
    tracker.AddObserver(collect);
    capture::PressFeed feed(db, recognizer, tracker);
    recognizer.AddPressObserver(feed);
    for (const Frame& frame : frames) {
        recognizer.ProcessDuration(frame.pauseBeforeUs);
        for (uint32_t d : frame.durations) recognizer.ProcessDuration(d);
        if (recognizer.framingPending()) recognizer.OnSilence();
    }
    feed.OnSilence(5'000'000);
    return collect.events;
}

class Publisher {
  public:
    explicit Publisher(int port) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, nullptr);
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    ~Publisher() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    void Publish(const std::string& topic, const std::string& payload) {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0,
                          false);
    }

  private:
    mosquitto* mosq_;
};

class Rig {
  public:
    Rig() : folder_(MakeFolder()), broker_(folder_) {
        for (const Button& b : kButtons)
            db_.AppendKey(b.name, protocols::Encode(b.protocol, b.address, b.command).value());
        db_.AddGroup("Bench");
        active_.activeTolerance.store(20);
        bridge_.EnableNetworkReceivers(db_, active_, [this](const PressEvent& e) {
            const Clock::time_point now = Clock::now();
            std::lock_guard lock(mutex_);
            events_[e.receiver].push_back(Text(e));
            if (e.kind == capture::PressEventKind::Press) lastPressAt_ = now;
            ++count_;
            changed_.notify_all();
        });
        bridge_.UsePressEvents();
        std::vector<model::NetworkReceiver> receivers;
        for (Form f : kForms)
            receivers.push_back({FormName(f), KindOf(f), std::string("bench/") + FormName(f)});
        bridge_.SetNetworkReceivers(receivers);
        if (!broker_.Start()) return;
        actions::MqttOptions options;
        options.address = {false, "", "127.0.0.1", broker_.port()};
        options.node = "bench";
        bridge_.Start(options);
        for (int tries = 0; tries < 500 && !bridge_.connected(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        publisher_ = std::make_unique<Publisher>(broker_.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ready_ = bridge_.connected();
    }
    ~Rig() {
        publisher_.reset();
        bridge_.Stop();
        broker_.Stop();
        std::filesystem::remove_all(folder_);
    }
    bool ready() const { return ready_; }

    static constexpr Form kForms[] = {Form::TasmotaCode, Form::TasmotaRaw, Form::OmgCode,
                                      Form::OmgRaw,      Form::Infrared,   Form::Zembrix};

    // Plays `frames` as devices of `form` publish them, with their pauses, each held back on its
    // way by up to `maxDelayUs` (a WiFi device's messages; in order), and returns the share of
    // press events equal to local recognition's.
    double Agreement(Form form, std::vector<Frame> frames, uint32_t maxDelayUs = 0) {
        std::vector<std::string> messages;
        for (Frame& frame : frames) messages.push_back(MessageOf(form, frame));  // may round the timings
        const std::vector<std::string> local = LocalEvents(db_, active_, frames);
        const std::string topic = std::string("bench/") + FormName(form);
        // Each message leaves when its signal has ended, on the remote's own timeline: a message
        // this thread sends late (a busy machine) is one the network held back, and the next one
        // still leaves on time.
        std::uniform_int_distribution<uint32_t> delay(0, maxDelayUs);
        const Clock::time_point start = Clock::now();
        uint64_t endUs = 0;
        uint64_t sentUs = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i > 0) endUs += frames[i].pauseBeforeUs;
            endUs += std::accumulate(frames[i].durations.begin(), frames[i].durations.end(), uint64_t{0});
            sentUs = std::max(sentUs, endUs + delay(delays_));
            std::this_thread::sleep_until(start + std::chrono::microseconds(sentUs));
            publisher_->Publish(topic, messages[i]);
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3),
                          [&] { return events_[FormName(form)].size() >= local.size(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<std::string>& network = events_[FormName(form)];
        size_t same = 0;
        for (size_t i = 0; i < std::min(local.size(), network.size()); ++i) same += local[i] == network[i];
        if (network != local) {
            std::fprintf(stderr, "%s: %zu local events, %zu network events\n", FormName(form), local.size(),
                         network.size());
            for (size_t i = 0; i < std::max(local.size(), network.size()); ++i)
                std::fprintf(stderr, "  %-16s %s\n", i < local.size() ? local[i].c_str() : "-",
                             i < network.size() ? network[i].c_str() : "-");
        }
        return local.empty() ? 0 : 100.0 * same / std::max(local.size(), network.size());
    }

    // Seconds from the publish of a code to its press event.
    double PublishToDispatch(int i) {
        const Button& b = kButtons[i % 2];  // alternating keys: each message is a new press
        Frame frame{i % 2, protocols::Encode(b.protocol, b.address, b.command).value(), 100000, false, false,
                    false};
        const std::string message = MessageOf(Form::TasmotaCode, frame);
        std::unique_lock lock(mutex_);
        const uint64_t before = count_;
        const Clock::time_point start = Clock::now();
        publisher_->Publish("bench/tasmota_code", message);
        changed_.wait(lock, [&] { return count_ > before && lastPressAt_ >= start; });
        return std::chrono::duration<double>(lastPressAt_ - start).count();
    }

  private:
    static std::string MakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zembrix-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    std::string folder_;
    testing::TestBroker broker_;
    std::unique_ptr<Publisher> publisher_;
    model::KeyDatabase db_;
    model::ActiveValues active_;
    actions::DatabaseGroupControl groups_{db_};
    actions::MqttBridge bridge_{groups_, [this] { return db_.Templates()->names; }, {}};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<std::string>> events_;
    uint64_t count_ = 0;
    Clock::time_point lastPressAt_{};
    bool ready_ = false;
    std::mt19937 delays_{11};
};

// Every form's agreement over 50 presses, each message held back on the way by 0 to `heldBackUs`.
void RunAgreement(benchmark::State& state, uint32_t heldBackUs) {
    Rig rig;
    if (!rig.ready()) {
        state.SkipWithError("cannot start mosquitto or connect to it");
        return;
    }
    std::mt19937 random(7);
    for (auto _ : state) {
        for (Form form : Rig::kForms) {
            const double agreement = rig.Agreement(form, Script(random, 50), heldBackUs);
            state.counters[std::string(FormName(form)) + "_agree_pct"] = agreement;
        }
    }
}

void BM_NetworkAgreement(benchmark::State& state) { RunAgreement(state, 0); }
BENCHMARK(BM_NetworkAgreement)->Iterations(1)->Unit(benchmark::kSecond);

// The same presses, each message held back on the way by 0 to `range(0)` ms (in order), as a WiFi
// device's are. Payloads that carry their pauses (a node's durations) must still agree entirely;
// the others lose only what no receiver can know from arrival alone: a second press of a double
// that a delay moves across the double-press time or under NEC's release time.
void BM_NetworkAgreementHeldBack(benchmark::State& state) {
    RunAgreement(state, static_cast<uint32_t>(state.range(0)) * 1000);
}
BENCHMARK(BM_NetworkAgreementHeldBack)->Arg(150)->Iterations(1)->Unit(benchmark::kSecond);

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

void BM_PublishToDispatch(benchmark::State& state) {
    Rig rig;
    if (!rig.ready()) {
        state.SkipWithError("cannot start mosquitto or connect to it");
        return;
    }
    std::vector<double> latencies;
    int i = 0;
    for (auto _ : state) {
        const double seconds = rig.PublishToDispatch(i++);
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
    }
    state.counters["median_us"] = Percentile(latencies, 0.5) * 1e6;
    state.counters["p99_us"] = Percentile(latencies, 0.99) * 1e6;
    state.counters["max_us"] = Percentile(latencies, 1.0) * 1e6;
}
BENCHMARK(BM_PublishToDispatch)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
