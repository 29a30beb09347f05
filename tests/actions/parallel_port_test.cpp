#include "actions/parallel_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "action_fakes.h"
#include "platform/ppdev_port.h"

namespace zembrix::actions {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using testing::FakePortBackend;
using ::testing::IsEmpty;

class RecordingDataBits : public DataBitsView {
  public:
    void ShowDataBits(uint8_t data) override { shown.push_back(data); }
    std::vector<uint8_t> shown;
};

class ParallelPortTest : public ::testing::Test {
  protected:
    PortBackendOpener FakeOpener(uint8_t initial = 0) {
        return [this, initial] {
            ++opens;
            return std::make_unique<FakePortBackend>(log, initial);
        };
    }

    EventLog log;
    std::atomic<int> opens{0};
    model::RecordingMessageSink messages;
    RecordingDataBits view;
};

TEST_F(ParallelPortTest, OutputWritesOnceThenShowsTheReadBack) {
    ParallelPort port(FakeOpener(), messages);
    port.SetDataBitsView(&view);
    port.SetAccessEnabled(true);
    port.OutputPortData(0xA5);
    EXPECT_THAT(log.events(), ElementsAre("port out 165", "port in"));
    EXPECT_THAT(view.shown, ElementsAre(0xA5));
}

TEST_F(ParallelPortTest, ToggleFlipsOneLineByReadModifyWrite) {
    ParallelPort port(FakeOpener(0x00), messages);
    port.SetDataBitsView(&view);
    port.SetAccessEnabled(true);
    port.ToggleDataBit(3);
    port.ToggleDataBit(3);
    port.ToggleDataBit(7);
    EXPECT_THAT(view.shown, ElementsAre(0x08, 0x00, 0x80));
    EXPECT_THAT(log.events(), ElementsAre("port in", "port out 8", "port in", "port in", "port out 0",
                                          "port in", "port in", "port out 128", "port in"));
    port.ToggleDataBit(8);  // no such line
    port.ToggleDataBit(-1);
    EXPECT_EQ(log.events().size(), 9u);
    EXPECT_THAT(messages.texts(), IsEmpty());
}

TEST_F(ParallelPortTest, AccessOffTouchesNothing) {
    ParallelPort port(FakeOpener(), messages);
    port.SetDataBitsView(&view);
    port.OutputPortData(0xFF);
    port.RefreshDataPins();
    port.ToggleDataBit(0);
    EXPECT_THAT(log.events(), IsEmpty());
    EXPECT_THAT(view.shown, IsEmpty());
    EXPECT_EQ(opens, 0);  // not even opened
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "Parallel Port Access Not Enabled");
    EXPECT_EQ(messages.messages()[0].icon, model::MessageIcon::kNone);
}

TEST_F(ParallelPortTest, MissingPortIsSilentAndRetriedOnlyAfterTheAddressChanges) {
    bool present = false;
    ParallelPort port(
        [&]() -> std::unique_ptr<PortBackend> {
            ++opens;
            if (!present) return nullptr;
            return std::make_unique<FakePortBackend>(log, 0x42);
        },
        messages);
    port.SetDataBitsView(&view);
    port.SetAccessEnabled(true);
    port.OutputPortData(1);
    port.ToggleDataBit(1);
    port.RefreshDataPins();
    EXPECT_EQ(opens, 1);
    EXPECT_THAT(view.shown, IsEmpty());
    EXPECT_THAT(messages.texts(), IsEmpty());

    present = true;  // another address, where a port is
    port.ReopenAtNextUse();
    port.RefreshDataPins();
    port.RefreshDataPins();
    EXPECT_EQ(opens, 2);
    EXPECT_THAT(view.shown, ElementsAre(0x42, 0x42));
}

TEST_F(ParallelPortTest, OpenedOnceWhenBothThreadsComeFirst) {
    ParallelPort port(FakeOpener(), messages);
    port.SetAccessEnabled(true);
    std::thread recognition([&] {
        for (int i = 0; i < 50; ++i) port.OutputPortData(static_cast<uint8_t>(i));
    });
    for (int i = 0; i < 50; ++i) port.RefreshDataPins();
    recognition.join();
    EXPECT_EQ(opens, 1);
}

TEST_F(ParallelPortTest, ReopeningWhileTheOtherThreadWritesIsSafe) {
    ParallelPort port(FakeOpener(), messages);
    port.SetAccessEnabled(true);
    std::thread recognition([&] {
        for (int i = 0; i < 200; ++i) port.OutputPortData(static_cast<uint8_t>(i));
    });
    for (int i = 0; i < 20; ++i) port.ReopenAtNextUse();
    recognition.join();
    port.RefreshDataPins();
    EXPECT_GE(opens, 1);
    EXPECT_EQ(log.events().size(), 401u) << "every write and read-back reached a port";
}

TEST(PpdevPort, NoDeviceAtAnUnusedAddress) {
    EXPECT_FALSE(ParallelPortPresent(0x1));
    model::ActiveValues values;
    values.activeParallelPortAddress = 0x1;
    EXPECT_EQ(PpdevPortOpener(values)(), nullptr);
}

TEST(PpdevPort, DeviceIsChosenByItsBaseAddress) {
    namespace fs = std::filesystem;
    fs::path proc = fs::temp_directory_path() / ("zembrix-parport-" + std::to_string(::getpid()));
    auto port = [&](const std::string& name, const std::string& baseAddr) {
        fs::create_directories(proc / name);
        std::ofstream(proc / name / "base-addr") << baseAddr;
    };
    port("parport0", "888\t0\n");
    port("parport1", "632\t1656\n");
    port("default", "888\n");  // the defaults folder, no port
    port("parport2", "garbage\n");
    EXPECT_EQ(platform::PpdevPort::DeviceForAddress(0x378, proc.string()), "/dev/parport0");
    EXPECT_EQ(platform::PpdevPort::DeviceForAddress(0x278, proc.string()), "/dev/parport1");
    EXPECT_EQ(platform::PpdevPort::DeviceForAddress(0x3BC, proc.string()), std::nullopt);
    EXPECT_EQ(platform::PpdevPort::DeviceForAddress(0x378, (proc / "absent").string()), std::nullopt);
    fs::remove_all(proc);
}

}  // namespace
}  // namespace zembrix::actions
