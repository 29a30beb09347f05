// A receiver on the network as an input: its messages become the press events of the keys they
// name, with repeats and releases, as the local receiver's durations do.
#include "actions/network_receiver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "protocols/ir_protocol.h"

namespace zembrix::actions {
namespace {

using capture::PressEvent;
using capture::PressEventKind;
using model::NetworkReceiverKind;

constexpr uint64_t kMs = 1000;

std::vector<uint32_t> Sent(const char* protocol, uint32_t address, uint32_t command) {
    return protocols::Encode(protocol, address, command).value();
}

// Signed timings as Home Assistant's receiver state, each duration scaled by `factor`.
std::string InfraredMessage(const std::vector<uint32_t>& durations, double factor) {
    std::string text = R"({"timings":[)";
    for (size_t i = 0; i < durations.size(); ++i) {
        const long scaled = std::lround(durations[i] * factor);
        text += (i ? "," : "") + std::to_string(i % 2 ? -scaled : scaled);
    }
    return text + R"(],"modulation":38000})";
}

std::string TasmotaCode(const char* protocol, unsigned bits, const char* data, int repeat = 0) {
    return std::string(R"({"IrReceived":{"Protocol":")") + protocol + R"(","Bits":)" + std::to_string(bits) +
           R"(,"Data":")" + data + R"(","Repeat":)" + std::to_string(repeat) + "}}";
}

class NetworkReceiverTest : public ::testing::Test {
  protected:
    NetworkReceiverTest() {
        db_.AppendKey("Power", Sent("NEC", 0x40, 0x01));
        db_.AppendKey("Mute", Sent("NEC", 0x40, 0x02));
        db_.AppendKey("Ok", Sent("RC5", 0x00, 0x0C));
        db_.AppendKey("TvPower", Sent("SIRC", 0x01, 0x12));
        active_.activeTolerance.store(20);
    }

    NetworkReceiverInput& Input(NetworkReceiverKind kind) {
        input_ = std::make_unique<NetworkReceiverInput>(
            model::NetworkReceiver{"Bedroom", kind, "tele/bedroom-ir/RESULT"}, db_, active_,
            NetworkReceiverInput::Hooks{[this](const PressEvent& e) { events_.push_back(e); },
                                        [this](const std::string& text) { reports_.push_back(text); },
                                        [this](const std::string& text) { debug_.push_back(text); }});
        return *input_;
    }

    static PressEvent Event(PressEventKind kind, int key, unsigned repeat) {
        return {kind, key, repeat, 0, "Bedroom"};
    }
    // The events without their times, which the checks compare apart.
    std::vector<PressEvent> Untimed() const {
        std::vector<PressEvent> untimed = events_;
        for (PressEvent& e : untimed) e.atUs = 0;
        return untimed;
    }

    model::KeyDatabase db_;
    model::ActiveValues active_;
    std::unique_ptr<NetworkReceiverInput> input_;
    std::vector<PressEvent> events_;
    std::vector<std::string> reports_;
    std::vector<std::string> debug_;
};

TEST_F(NetworkReceiverTest, CodesNameTheKeysWhoseCodesAreTheSameAndRepeatsHoldThePress) {
    NetworkReceiverInput& input = Input(NetworkReceiverKind::Tasmota);
    const uint64_t t0 = 5'000'000 * kMs;
    // Power held: the code, two repeat frames 108 ms apart, then silence.
    input.OnMessage(TasmotaCode("NEC", 32, "0x02FD807F"), t0, 1);
    input.OnMessage(TasmotaCode("NEC", 0, "0xFFFFFFFFFFFFFFFF", 1), t0 + 108 * kMs, 2);
    input.OnMessage(TasmotaCode("NEC", 0, "0xFFFFFFFFFFFFFFFF", 1), t0 + 216 * kMs, 3);
    // NEC's release time (its 108 ms period and half again) and the network's margin.
    const uint64_t release = 162 * kMs + kNetworkReleaseMarginUs;
    EXPECT_EQ(input.dueUs(), t0 + 216 * kMs + release);
    input.OnTime(t0 + 500 * kMs);
    EXPECT_EQ(events_.size(), 3u);  // not released yet
    input.OnTime(input.dueUs());
    // Released past the double time: short at once.
    EXPECT_EQ(events_.size(), 5u);
    EXPECT_EQ(input.dueUs(), UINT64_MAX);

    // RC5: the same code again is the press held; the toggle flipped is a new press at once.
    const uint64_t t1 = t0 + 2000 * kMs;
    input.OnMessage(TasmotaCode("RC5", 12, "0x00C"), t1, 4);
    input.OnMessage(TasmotaCode("RC5", 12, "0x00C"), t1 + 114 * kMs, 5);
    input.OnMessage(TasmotaCode("RC5", 12, "0x80C"), t1 + 228 * kMs, 6);
    // Another key ends the press at once.
    input.OnMessage(TasmotaCode("NEC", 32, "0x02FD40BF"), t1 + 342 * kMs, 7);
    input.OnTime(t1 + 1000 * kMs);

    // The toggle flipped 228 ms after the first press is a second press: a double.
    EXPECT_EQ(Untimed(), (std::vector<PressEvent>{
                             Event(PressEventKind::Press, 0, 0), Event(PressEventKind::Repeat, 0, 1),
                             Event(PressEventKind::Repeat, 0, 2), Event(PressEventKind::Release, 0, 2),
                             Event(PressEventKind::Short, 0, 0), Event(PressEventKind::Press, 2, 0),
                             Event(PressEventKind::Repeat, 2, 1), Event(PressEventKind::Release, 2, 1),
                             Event(PressEventKind::Press, 2, 0), Event(PressEventKind::Double, 2, 0),
                             Event(PressEventKind::Release, 2, 0), Event(PressEventKind::Press, 1, 0),
                             Event(PressEventKind::Release, 1, 0), Event(PressEventKind::Short, 1, 0)}));
    // Times on the receiver's own clock: the repeats 108 ms apart, the release after its time.
    EXPECT_EQ(events_[2].atUs - events_[1].atUs, 108 * kMs);
    EXPECT_EQ(events_[3].atUs - events_[2].atUs, release);

    // A frame the device could not decode, and a code no key has: the debug log only.
    events_.clear();
    input.OnMessage(R"({"IrReceived":{"Protocol":"UNKNOWN","Bits":136,"Hash":"0xC7B1E4D2"}})",
                    t1 + 3000 * kMs, 8);
    input.OnMessage(TasmotaCode("SONY", 12, "0xA90"), t1 + 4000 * kMs, 9);
    input.OnMessage(TasmotaCode("NEC", 0, "0xFFFFFFFFFFFFFFFF", 1), t1 + 4050 * kMs, 10);  // held nothing
    EXPECT_TRUE(events_.empty());
    ASSERT_EQ(debug_.size(), 2u);
    EXPECT_EQ(debug_[0],
              "MQTT: Bedroom: a frame the device could not decode (hash 0xC7B1E4D2) matches no key\n");
    EXPECT_EQ(debug_[1], "MQTT: Bedroom: SONY 12 bits 0xA90 (SIRC 0x01 / 0x15) matches no key\n");
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(input.status().messages, 10u);
    EXPECT_EQ(input.status().refused, 0u);
}

// The network holds messages back by different amounts; the events must be those the signal
// itself makes (as a local receiver would hear it): a late repeat still holds the press, a long
// press comes at the same repeat, a second press stays a double.
TEST_F(NetworkReceiverTest, DeliveryDelaysChangeNoEvent) {
    const std::string necPower = TasmotaCode("NEC", 32, "0x02FD807F");
    const std::string necRepeat = TasmotaCode("NEC", 0, "0xFFFFFFFFFFFFFFFF", 1);
    const std::string sonyTvPower = TasmotaCode("SONY", 12, "0x490");
    struct Sent {
        const std::string& message;
        uint64_t publishedMs;  // on the device, at the end of the signal
        uint64_t delayMs;      // until it reaches the input (never before one sent earlier)
    };
    struct Case {
        const char* what;
        std::vector<Sent> sent;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"an NEC repeat frame 150 ms late holds the press",
         {{necPower, 68, 0}, {necRepeat, 120, 150}, {necRepeat, 228, 0}, {necRepeat, 336, 0}},
         {"0:press:0", "0:repeat:1", "0:repeat:2", "0:repeat:3", "0:release:3", "0:short:0"}},
        {"held past the long time: long after the sixth repeat, however late each came",
         {{necPower, 68, 0},
          {necRepeat, 120, 120},
          {necRepeat, 228, 30},
          {necRepeat, 336, 150},
          {necRepeat, 444, 0},
          {necRepeat, 552, 140},
          {necRepeat, 660, 10},
          {necRepeat, 768, 0},
          {necRepeat, 876, 0}},
         {"0:press:0", "0:repeat:1", "0:repeat:2", "0:repeat:3", "0:repeat:4", "0:repeat:5", "0:repeat:6",
          "0:long:6", "0:repeat:7", "0:repeat:8", "0:release:8"}},
        {"the code again 250 ms after the first press, held back 30 ms: a double",
         {{necPower, 68, 0}, {necPower, 68 + 250 + 68, 30}},
         {"0:press:0", "0:release:0", "0:press:0", "0:double:0", "0:release:0"}},
        {"Sony's copies 45 ms apart, one of them 100 ms late, are one press",
         {{sonyTvPower, 20, 0}, {sonyTvPower, 65, 100}, {sonyTvPower, 110, 0}, {sonyTvPower, 155, 0}},
         {"3:press:0", "3:repeat:1", "3:repeat:2", "3:repeat:3", "3:release:3", "3:short:0"}},
        {"a repeat frame after the release time and the margin finds the press over",
         {{necPower, 68, 0}, {necRepeat, 68 + 162 + 200 + 12, 0}},
         {"0:press:0", "0:release:0", "0:short:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkReceiverInput& input = Input(NetworkReceiverKind::Tasmota);
        events_.clear();
        const uint64_t t0 = 1'000'000 * kMs;
        uint64_t arrived = 0;
        for (const Sent& sent : c.sent) {
            arrived = std::max(arrived, t0 + (sent.publishedMs + sent.delayMs) * kMs);
            if (input.dueUs() <= arrived) input.OnTime(input.dueUs());
            input.OnMessage(sent.message, arrived, 1);
        }
        while (input.dueUs() != UINT64_MAX) input.OnTime(input.dueUs());
        std::vector<std::string> events;
        for (const PressEvent& e : events_)
            events.push_back(std::to_string(e.keyIndex) + ":" + capture::PressEventName(e.kind) + ":" +
                             std::to_string(e.repeat));
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(NetworkReceiverTest, TimingsGoThroughRecognitionAndBadMessagesAreToldOnceAndCounted) {
    NetworkReceiverInput& input = Input(NetworkReceiverKind::Infrared);
    const uint64_t t0 = 1'000'000 * kMs;
    const std::vector<uint32_t> mute = Sent("NEC", 0x40, 0x02);
    // A receiver that reads long, then one that reads short; the NEC repeat frame goes with the
    // press it follows.
    input.OnMessage(InfraredMessage(mute, 1.08), t0, 1);
    input.OnMessage("not json", t0 + 50 * kMs, 2);
    input.OnMessage(InfraredMessage({9000, 2250, 560}, 0.95), t0 + 108 * kMs, 3);
    input.OnMessage(R"({"timings":[9000,"x"]})", t0 + 150 * kMs, 4);
    input.OnTime(t0 + 1000 * kMs);
    input.OnMessage(InfraredMessage(mute, 0.93), t0 + 2000 * kMs, 5);
    input.OnTime(t0 + 3000 * kMs);

    EXPECT_EQ(Untimed(), (std::vector<PressEvent>{
                             Event(PressEventKind::Press, 1, 0), Event(PressEventKind::Repeat, 1, 1),
                             Event(PressEventKind::Release, 1, 1), Event(PressEventKind::Short, 1, 0),
                             Event(PressEventKind::Press, 1, 0), Event(PressEventKind::Release, 1, 0),
                             Event(PressEventKind::Short, 1, 0)}));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(
        reports_[0],
        "MQTT: network receiver Bedroom sent a message that is not understood (not JSON); such messages "
        "are counted, not told again");
    EXPECT_EQ(input.status().refused, 2u);
    EXPECT_EQ(input.status().presses, 2u);

    // The device's own availability: each change said once.
    input.OnAvailability("Offline");
    input.OnAvailability("offline");
    input.OnAvailability("Online");
    EXPECT_EQ(std::vector<std::string>(reports_.begin() + 1, reports_.end()),
              (std::vector<std::string>{"MQTT: network receiver Bedroom went offline",
                                        "MQTT: network receiver Bedroom is online again"}));
}

TEST(NetworkReceiverSetTest, RoutesByTopicAndSubscribesToEachDevicesAvailability) {
    model::KeyDatabase db;
    model::ActiveValues active;
    NetworkReceiverSet set(db, active, {});
    set.Replace({{"Bedroom", NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"},
                 {"Hall", NetworkReceiverKind::OpenMqttGateway, "home/OpenMQTTGateway/IRtoMQTT"},
                 {"Living room", NetworkReceiverKind::Zembrix, "zembrix/htpc/durations"},
                 {"Esp", NetworkReceiverKind::Infrared, "esphome/ir/state"},
                 {"Bad", NetworkReceiverKind::Infrared, "esphome/+/state"}});
    EXPECT_EQ(set.Topics(), (std::vector<std::string>{"tele/bedroom-ir/RESULT", "tele/bedroom-ir/LWT",
                                                      "home/OpenMQTTGateway/IRtoMQTT",
                                                      "home/OpenMQTTGateway/LWT", "zembrix/htpc/durations",
                                                      "zembrix/htpc/availability", "esphome/ir/state"}));
    EXPECT_TRUE(set.OnMessage("tele/bedroom-ir/RESULT", "{}", 1, 1));
    EXPECT_TRUE(set.OnMessage("zembrix/htpc/availability", "offline", 1, 1));
    EXPECT_FALSE(set.OnMessage("tele/kitchen/RESULT", "{}", 1, 1));
    const std::vector<NetworkReceiverStatus> status = set.Status();
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[0].messages, 1u);
    EXPECT_TRUE(status[2].offline);
}

}  // namespace
}  // namespace zembrix::actions
