/*
 * Tests the capture path from lirc-style receivers. Decoder cases turn raw mode2 samples into edge
 * durations. Engine tests feed samples through a pipe adopted as a lirc device, then check
 * recognised keys at the recording dispatcher, the learning list and the debug log. Other tests
 * cover serial edge loss through a pipe-backed modem line, how OpenReceiver refuses or opens
 * paths, and reconnection after an unplug. Each engine test starts a receiver, sends input, polls
 * with Eventually, and calls StopAndJoinWithin10s before reading the results.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lirc.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include "../model/temp_folder.h"
#include "capture/capture_engine.h"
#include "capture/key_learning.h"
#include "capture/lirc_sample_decoder.h"
#include "capture_fakes.h"
#include "platform/lirc_device.h"
#include "platform/receiver_device.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;
using Event = LircSampleDecoder::Event;
using testing::PipeModemLine;
using testing::RecordingDispatcher;
using testing::RecordingTimers;

// Polls up to 2000 times, 5 ms apart (about 10 s), then checks once more, so a condition that
// turns true during the last sleep still passes.
template <typename Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// D builds a duration event; kLost is the event for samples lost to an overflow and carries a zero
// duration.
Event D(Duration duration) { return {Event::Kind::kDuration, duration}; }
const Event kLost{Event::Kind::kLost, 0};

TEST(LircSampleDecoderTest, SamplesBecomeEdgeDurations) {
    struct Case {
        const char* what;
        std::vector<uint32_t> samples;
        std::vector<Event> events;
    };
    // Worked sums: split pieces add up (300+260=560, 1000+690=1690), and in the last case
    // 560+40=600 because the frequency report and unknown word do not break the pulse. A trailing
    // sample that nothing closes (SPACE(10), PULSE(9), SPACE(5)) yields no event. At the overflow
    // the pending 1690 space is dropped and replaced by kLost.
    const Case cases[] = {
        {"a pulse ends with the next space, the space with the next pulse",
         {LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_PULSE(560), LIRC_TIMEOUT(30000)},
         {D(560), D(1690), D(560)}},
        {"split spaces and pulses are merged",
         {LIRC_PULSE(300), LIRC_PULSE(260), LIRC_SPACE(1000), LIRC_SPACE(690), LIRC_PULSE(560),
          LIRC_SPACE(10)},
         {D(560), D(1690), D(560)}},
        {"a space after a timeout is the whole gap, not added to it",
         {LIRC_PULSE(560), LIRC_TIMEOUT(30000), LIRC_SPACE(95000), LIRC_PULSE(560), LIRC_SPACE(1)},
         {D(560), D(95000), D(560)}},
        {"a pulse straight after a timeout closes the silence at the timeout's length",
         {LIRC_PULSE(560), LIRC_TIMEOUT(30000), LIRC_PULSE(560), LIRC_SPACE(1)},
         {D(560), D(30000), D(560)}},
        {"an overflow drops what was pending and reports the loss",
         {LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_OVERFLOW(0), LIRC_PULSE(560), LIRC_SPACE(40000),
          LIRC_PULSE(9)},
         {D(560), kLost, D(560), D(40000)}},
        {"frequency reports and unknown kinds carry no edge",
         {LIRC_PULSE(560), LIRC_FREQUENCY(38000), 0x7F000123u, LIRC_PULSE(40), LIRC_SPACE(5)},
         {D(600)}},
    };
    for (const Case& c : cases) {
        // A fresh decoder per case, so a pending duration from one case cannot carry into the
        // next.
        LircSampleDecoder decoder;
        std::vector<Event> events;
        for (uint32_t sample : c.samples) decoder.Decode(sample, events);
        EXPECT_EQ(events, c.events) << c.what;
    }
}

// A pipe carrying binary mode2 samples stands in for /dev/lircN; the engine reads it through the
// same code that reads the device.
class FakeLirc {
  public:
    FakeLirc() {
        int fds[2];
        // If pipe2 fails, both descriptors stay -1.
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            readFd_ = fds[0];
            writeFd_ = fds[1];
        }
    }
    // Only the write end is closed here; the read end is handed to the device that Receiver()
    // returns.
    ~FakeLirc() {
        if (writeFd_ >= 0) ::close(writeFd_);
    }
    platform::OpenedReceiver Receiver() {
        platform::OpenedReceiver receiver;
        receiver.lirc = platform::LircDevice::Adopt(readFd_);
        return receiver;
    }
    // Written in odd pieces: a read may end in the middle of a sample.
    void Send(const std::vector<uint32_t>& samples) const {
        const auto* bytes = reinterpret_cast<const char*>(samples.data());
        const size_t length = samples.size() * sizeof(uint32_t);
        for (size_t done = 0; done < length;) {
            // Pieces of at most 7 bytes never align with 4-byte samples, so five samples (20
            // bytes) go as 7, 7 and 6. The 1 ms sleep lets the reader see each piece on its own.
            const size_t piece = std::min<size_t>(length - done, 7);
            done += static_cast<size_t>(::write(writeFd_, bytes + done, piece));
            std::this_thread::sleep_for(1ms);
        }
    }
    // Closing the write end gives the reader end of file; setting -1 keeps the destructor from
    // closing it a second time.
    void Unplug() {
        ::close(writeFd_);
        writeFd_ = -1;
    }

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// The leading space is the gap before the press. The 560 1690 560 pulse/space/pulse matches the
// Power key, and the timeout sample closes the final pulse.
const std::vector<uint32_t> kPowerPress = {LIRC_SPACE(200000), LIRC_PULSE(560), LIRC_SPACE(1690),
                                           LIRC_PULSE(560), LIRC_TIMEOUT(30000)};

class LircCaptureTest : public ::testing::Test {
  protected:
    // Power is key index 0, which is why dispatched keys read 0.
    void SetUp() override { db.AppendKey("Power", {560, 1690, 560}); }

    // Join runs on its own thread so a hang can be detected; if it is not done within 10 s the
    // test records a failure and ends the process at once instead of hanging the run.
    void StopAndJoinWithin10s(CaptureEngine& engine) {
        engine.StopCapture();
        std::future<void> joined = std::async(std::launch::async, [&] { engine.Join(); });
        if (joined.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "capture threads did not end";
            std::_Exit(1);
        }
    }

    CaptureState state;
    model::KeyDatabase db;
    model::ActiveValues active;
    DebugLog debugLog;
    // The sink answers kOk; tests expect its texts to stay empty, meaning no message was raised.
    model::RecordingMessageSink sink{model::MessageAnswer::kOk};
    RecordingTimers timers;
    RecordingDispatcher dispatcher;
    zembrix::testing::TempFolder folder;
};

TEST_F(LircCaptureTest, SamplesAreHandedOverAndRecognised) {
    FakeLirc device;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    // With learning active, every decoded duration is also added to the learning list.
    state.learningActive = 1;
    engine.StartReceiver("/dev/lirc0", device.Receiver());
    // The first duration after opening (here a space from before the press) is never handed over.
    device.Send({LIRC_SPACE(7000)});
    device.Send(kPowerPress);
    device.Send(kPowerPress);
    ASSERT_TRUE(Eventually([&] { return dispatcher.keys().size() == 2; }));
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    // Traced: the 7000 space merges with the press's 200000 lead into 207000. The timeout closes
    // the first press's last pulse, and the space after it counts as the whole 200000 gap. That
    // gives eight learned durations, yet the handed-over count is seven, one less, matching the
    // first duration that is never handed over.
    EXPECT_EQ(state.CopyLearningList().durations,
              (std::vector<Duration>{207000, 560, 1690, 560, 200000, 560, 1690, 560}));
    EXPECT_EQ(state.handedOverTotal(), 7u);
    EXPECT_TRUE(sink.texts().empty());
}

// With framing, the driver's timeout sample is the silence that ends the wait: here a key learned
// from two presses 10 s apart would hold the first press back for 13.5 s, longer than the wait below.
TEST_F(LircCaptureTest, TimeoutSampleEndsTheFramedWait) {
    // Twice is key index 1; its 10 s gap is what would make framing hold Power back.
    db.AppendKey("Twice", {560, 1690, 560, 10000000, 560, 1690, 560});
    active.activeEndOfCodeFraming = true;
    FakeLirc device;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.StartReceiver("/dev/lirc0", device.Receiver());
    device.Send({LIRC_SPACE(7000), LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_PULSE(560)});
    // The last pulse is known only when the timeout sample ends it.
    ASSERT_TRUE(Eventually([&] { return engine.recognizer().processedCount() == 2; }));
    // 14 s of silence exceeds the held-back time, so the wait ends on this sample and Power (index
    // 0) is dispatched, not Twice.
    device.Send({LIRC_TIMEOUT(14000000)});
    EXPECT_TRUE(Eventually([&] { return dispatcher.keys().size() == 1; }));
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0}));
}

// Without the reset the window's 560 1690 and the 560 after the lost samples would match.
TEST_F(LircCaptureTest, OverflowEmptiesTheWindowAndTheDebugLogSaysSo) {
    ASSERT_TRUE(debugLog.Open(folder.File("debug.txt")));
    FakeLirc device;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.StartReceiver("/dev/lirc0", device.Receiver());
    // Traced: 560 and 1690 are kept, the pending 100 pulse is dropped by the overflow, then the 3
    // space and a 560 closed by the timeout follow.
    device.Send({LIRC_SPACE(7000), LIRC_PULSE(560), LIRC_SPACE(1690), LIRC_PULSE(100), LIRC_OVERFLOW(0),
                 LIRC_SPACE(3), LIRC_PULSE(560), LIRC_TIMEOUT(30000)});
    ASSERT_TRUE(Eventually([&] { return engine.recognizer().processedCount() >= 3; }));
    device.Send(kPowerPress);
    // Only the later clean press yields a key.
    ASSERT_TRUE(Eventually([&] { return dispatcher.keys().size() == 1; }));
    StopAndJoinWithin10s(engine);
    debugLog.Close();
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0}));
    EXPECT_NE(testing::ReadFileBytes(folder.File("debug.txt"))
                  .find("Receiver lost data: recognition window emptied"),
              std::string::npos);
}

TEST_F(LircCaptureTest, KeyIsLearnedFromTheReceiver) {
    FakeLirc device;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.StartReceiver("/dev/lirc0", device.Receiver());
    StartSampling(state);
    device.Send({LIRC_SPACE(150000), LIRC_PULSE(9000), LIRC_SPACE(4500), LIRC_PULSE(560), LIRC_SPACE(560),
                 LIRC_PULSE(560), LIRC_TIMEOUT(30000)});
    // Six durations: the 150000 lead-in, then 9000 4500 560 560 560 with the final pulse closed by
    // the timeout.
    ASSERT_TRUE(Eventually([&] { return state.CopyLearningList().durations.size() == 6; }));
    StopAndJoinWithin10s(engine);
    const AddKeyResult result = AddKey("Mute", state, db, sink);
    ASSERT_TRUE(result.added());
    const auto keys = db.Templates();
    EXPECT_EQ(keys->names[result.keyIndex], "Mute");
    const size_t first = static_cast<size_t>(keys->sampleStarts[result.keyIndex]);
    // The stored template starts at 9000, so the 150000 lead-in gap is not part of the learned
    // key.
    EXPECT_EQ(std::vector<Duration>(keys->samples.begin() + first, keys->samples.begin() + first + 5),
              (std::vector<Duration>{9000, 4500, 560, 560, 560}));
}

// The serial driver's counters show transitions that came faster than their wake-ups.
TEST_F(LircCaptureTest, MissedSerialEdgesEmptyTheWindowAndRestartLearning) {
    auto line = std::make_unique<PipeModemLine>();
    const int edges = line->writeFd();
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.StartCapture(std::move(line));
    StartSampling(state);
    ::write(edges, "eeee", 4);
    ASSERT_TRUE(Eventually([&] { return state.CopyLearningList().edgeCount == 4; }));
    ::write(edges, "l", 1);
    ASSERT_TRUE(Eventually([&] { return state.CopyLearningList().edgeCount == 1; }));
    EXPECT_EQ(state.CopyLearningList().durations.size(), 1u);
    ::write(edges, "ee", 2);
    ASSERT_TRUE(Eventually([&] { return engine.recognizer().processedCount() == 4; }));
    StopAndJoinWithin10s(engine);
    // Three durations before the loss; the one spanning it and the next (which spans an edge that
    // came between the wait and the count, if one did) dropped; one after.
    EXPECT_EQ(engine.recognizer().window().Count(), 1u);
}

TEST(ReceiverDeviceTest, FilesThatAreNoReceiverAreRefusedWithTheReason) {
    zembrix::testing::TempFolder folder;
    // A regular file of 16 zero bytes stands in for a plain data file.
    folder.Write("samples.bin", std::string(16, '\0'));
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {folder.File("samples.bin"), "not a serial port or lirc device"},
        {folder.File("fifo"), "not a serial port or lirc device"},
        {folder.File("missing"), "no such device (is the receiver plugged in?)"},
    };
    for (const Case& c : cases) {
        const platform::OpenedReceiver receiver = platform::OpenReceiver(c.path);
        EXPECT_FALSE(receiver.opened()) << c.path;
        EXPECT_EQ(receiver.error, c.reason) << c.path;
    }
}

// A terminal does not answer the lirc query, so it is opened as a serial port, and one that
// ignores carrier loss: a DCD receiver must not hang the port up.
TEST(ReceiverDeviceTest, TerminalOpensAsASerialPortThatIgnoresCarrier) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios attributes{};
    ASSERT_EQ(::tcgetattr(slave, &attributes), 0);
    // Clearing CLOCAL first lets the test see that opening the receiver sets it again.
    attributes.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &attributes), 0);
    {
        const platform::OpenedReceiver receiver = platform::OpenReceiver(name);
        ASSERT_TRUE(receiver.serial) << receiver.error;
        EXPECT_FALSE(receiver.lirc);
        ASSERT_EQ(::tcgetattr(slave, &attributes), 0);
        EXPECT_NE(attributes.c_cflag & CLOCAL, 0u);
    }
    ::close(slave);
    ::close(master);
}

TEST(ReceiverDeviceTest, PermissionDeniedNamesTheGroupThatGrantsAccess) {
    // The reason is built from errno and the path alone; the path need not exist.
    const std::string reason = platform::OpenFailureReason(EACCES, "/nonexistent/ttyUSB0");
    EXPECT_EQ(
        reason,
        "permission denied; add your user to the group \"dialout\" (sudo usermod -aG dialout $USER) and log "
        "in again");
}

TEST_F(LircCaptureTest, UnpluggedReceiverIsReportedAndCaptureResumesWhenItIsBack) {
    const std::string path = folder.File("lirc0");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The stand-in opens only while the node exists, as a device node that udev removes.
    auto openFifo = [](const std::string& devicePath) {
        platform::OpenedReceiver receiver;
        const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            receiver.error = platform::OpenFailureReason(errno, devicePath);
        else
            receiver.lirc = platform::LircDevice::Adopt(fd);
        return receiver;
    };
    std::mutex statusMutex;
    std::vector<std::string> statuses;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    // The engine uses this opener for its reopen attempts after a disconnect.
    engine.SetReceiverOpener(openFifo);
    // Only the third listener, status text, is set. It may run on an engine thread, so statuses is
    // guarded by statusMutex.
    engine.SetListeners({nullptr, nullptr,
                         [&](const std::string& text) {
                             std::lock_guard lock(statusMutex);
                             statuses.push_back(text);
                         },
                         nullptr});
    auto statusCount = [&] {
        std::lock_guard lock(statusMutex);
        return statuses.size();
    };
    engine.StartReceiver(path, openFifo(path));
    for (int plug = 1; plug <= 2; ++plug) {
        int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        std::vector<uint32_t> press = kPowerPress;
        // An extra leading space, because the first duration after each open is never handed over.
        press.insert(press.begin(), LIRC_SPACE(5000));
        ::write(writer, press.data(), press.size() * sizeof(uint32_t));
        ASSERT_TRUE(Eventually([&] { return dispatcher.keys().size() == static_cast<size_t>(plug); }));
        // Pulled out: the node goes, the reader sees the end.
        ::unlink(path.c_str());
        ::close(writer);
        // After plug 1 one status (disconnected), after plug 2 three, with the reconnection in
        // between.
        ASSERT_TRUE(Eventually([&] { return statusCount() == static_cast<size_t>(2 * plug - 1); }));
        // The second unplug is final: no node is recreated, so exactly three statuses remain.
        if (plug == 2) break;
        std::this_thread::sleep_for(1500ms);  // at least one failed attempt while it is away
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Recreating the node lets a reopen succeed, which adds the "connected" status.
        ASSERT_TRUE(Eventually([&] { return statusCount() == 2; }));
    }
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Receiver disconnected: " + path, "Receiver connected: " + path,
                                        "Receiver disconnected: " + path}));
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(sink.texts().empty());
}

}  // namespace
}  // namespace zembrix::capture
