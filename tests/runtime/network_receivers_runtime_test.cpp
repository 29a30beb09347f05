// A receiver on the network through the whole runtime: a Tasmota message on a real mosquitto broker
// reaches LIRC's own irw naming its receiver, the shell's press event hook, and the receivers' list
// with its last message time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "../e2e/e2e_process.h"
#include "../model/temp_folder.h"
#include "model/remote_definition_file.h"
#include "mqtt_test_broker.h"
#include "protocols/ir_protocol.h"
#include "runtime/runtime.h"

namespace zembrix::runtime {
namespace {

using namespace std::chrono_literals;

class NoPanel : public actions::StatusPanel {
  public:
    void ShowRecognition(const actions::StatusTexts&) override {}
    void SetStatusColour(uint32_t) override {}
};

class NoTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

// What the runtime tells the shell, from its worker threads.
class Told {
  public:
    void Add(const std::function<void()>& change) {
        std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, done);
    }

    std::vector<std::string> services;
    std::vector<capture::PressEvent> events;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

std::string TasmotaNec(const char* data) {
    return std::string(R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":")") + data + R"(","Repeat":0}})";
}

TEST(NetworkReceiversRuntimeTest, APressOnTheNetworkReachesIrwTheShellAndTheReceiversList) {
    zembrix::testing::TempFolder folder;
    folder.Write("Remote.dat", model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{
                                   {"Power", protocols::Encode("NEC", 0x40, 0x01).value()},
                                   {"Mute", protocols::Encode("NEC", 0x40, 0x02).value()}}));
    folder.Write("empty.txt", "");
    zembrix::testing::TestBroker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    const std::string socket = folder.File("run/lircd");

    model::RecordingMessageSink sink;
    platform::DesktopLauncher launcher;
    Told told;
    RuntimeBackEnds backEnds{sink, launcher, nullptr, nullptr};
    backEnds.serviceStatus = [&](const std::string& text) {
        told.Add([&] { told.services.push_back(text); });
    };
    backEnds.pressEvent = [&](const capture::PressEvent& event) {
        told.Add([&] { told.events.push_back(event); });
    };
    backEnds.networkReceiversChanged = [&] { told.Add([] {}); };
    MqttArguments mqtt;
    mqtt.address = broker.url();
    mqtt.node = "den";
    mqtt.receivers = {{"Bedroom", model::NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"}};
    Runtime runtime(folder.path(), InputChoice{std::nullopt, folder.File("empty.txt")}, std::move(backEnds),
                    {CommandLine({"zembrix", "--lircd-socket", socket}), mqtt});
    NoPanel panel;
    NoTimers timers;
    runtime.Attach(panel, timers);
    ASSERT_TRUE(runtime.Start());
    ASSERT_EQ(runtime.StartServices(), "");
    ASSERT_TRUE(told.WaitFor([&] {
        for (const std::string& text : told.services)
            if (text.rfind("MQTT: connected", 0) == 0) return true;
        return false;
    }));
    e2e::ChildProcess irw({"irw", socket});
    for (int i = 0; i < 500 && runtime.lircd().clientCount() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(runtime.lircd().clientCount(), 1);

    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(
        zembrix::testing::PublishOnce(broker.port(), "tele/bedroom-ir/RESULT", TasmotaNec("0x02FD807F")));
    EXPECT_EQ(irw.NextLine(5s).value_or("nothing"), "0000000000004001 00 Power zembrix@Bedroom");

    ASSERT_TRUE(told.WaitFor([&] { return !told.events.empty(); }));
    // The shell is told of the message, and looks (the predicate is asked again at each telling).
    std::vector<actions::NetworkReceiverStatus> receivers;
    ASSERT_TRUE(told.WaitFor([&] {
        receivers = runtime.networkReceivers();
        return receivers.size() == 1 && receivers[0].messages == 1;
    }));
    EXPECT_EQ(receivers[0].name, "Bedroom");
    const int64_t sentMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    EXPECT_GE(receivers[0].lastMessageUnixMs, sentMs);
    EXPECT_LT(receivers[0].lastMessageUnixMs, sentMs + 5000);
    runtime.Stop();
    // The shell heard the press as it began, naming its receiver.
    const capture::PressEvent& first = told.events.front();
    EXPECT_EQ(first.kind, capture::PressEventKind::Press);
    EXPECT_EQ(first.keyIndex, 0);
    EXPECT_EQ(first.receiver, "Bedroom");
}

}  // namespace
}  // namespace zembrix::runtime
