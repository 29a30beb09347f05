#include "capture/capture_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "../model/temp_folder.h"
#include "capture_fakes.h"
#include "platform/serial_port.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;
using testing::PipeModemLine;
using testing::RecordingDispatcher;
using testing::RecordingTimers;
using testing::ScriptedClock;

// Polls `done` for up to ten seconds; threads are never timed, only bounded.
template <typename Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

class CaptureEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { db.AppendKey("Power", {560, 1690, 560}); }

    // Joins on another thread so that a wait that never ends fails the test instead of hanging it.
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
    model::RecordingMessageSink sink{model::MessageAnswer::kOk};
    RecordingTimers timers;
    RecordingDispatcher dispatcher;
};

TEST_F(CaptureEngineTest, EdgesAreTimedAndRecognised) {
    ScriptedClock clock({1'000'000, 1'000'560, 1'002'250, 1'002'810});
    auto line = std::make_unique<PipeModemLine>();
    PipeModemLine& lineRef = *line;
    state.activeSignalMask = kSignalMaskDsr;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher, &clock);
    engine.StartCapture(std::move(line));
    PipeModemLine::Edges(lineRef.writeFd(), 4);
    ASSERT_TRUE(Eventually([&] { return !dispatcher.keys().empty(); }));
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0}));
    EXPECT_EQ(lineRef.lastMask.load(), kSignalMaskDsr);
    EXPECT_EQ(state.edgeCount.load(), 4);
    EXPECT_EQ(timers.blinkStarts.load(), 1);  // the blink runs until the window's timer ends it
    StopAndJoinWithin10s(engine);
    EXPECT_TRUE(sink.texts().empty());
}

TEST_F(CaptureEngineTest, DurationIsTheAbsoluteSigned32BitDifference) {
    ScriptedClock clock({0xFFFFFF00u, 0x00000100u, 0x80000101u, 0x80000100u});
    auto line = std::make_unique<PipeModemLine>();
    PipeModemLine& lineRef = *line;
    state.learningActive = 1;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher, &clock);
    engine.StartCapture(std::move(line));
    PipeModemLine::Edges(lineRef.writeFd(), 4);
    ASSERT_TRUE(Eventually([&] { return state.edgeCount.load() == 4; }));
    StopAndJoinWithin10s(engine);
    // The first edge measures from 0; the clock wraps harmlessly; a gap of 2^31 µs or more
    // (here 2^31 + 1) comes out as the wrapped difference; a clock that steps back gives 1, not 2^32 - 1.
    EXPECT_EQ(state.CopyLearningList().durations, (std::vector<Duration>{0x100u, 0x200u, 0x7FFFFFFFu, 1u}));
}

TEST_F(CaptureEngineTest, StopCaptureEndsABlockedWaitAndNothingFollows) {
    auto line = std::make_unique<PipeModemLine>();
    PipeModemLine& lineRef = *line;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.StartCapture(std::move(line));
    ASSERT_TRUE(Eventually([&] { return lineRef.waits.load() >= 1; }));
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(state.captureRunning.load(), 0);
    PipeModemLine::Edges(lineRef.writeFd(), 3);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(state.edgeCount.load(), 0);
    EXPECT_EQ(state.handedOverTotal(), 0u);
}

TEST_F(CaptureEngineTest, PortThatCannotBeOpenedIsReportedWithItsName) {
    struct Case {
        std::string devicePath;
        std::string portName;
        std::string message;
    };
    const Case cases[] = {
        {"", "COM9", "Unable to open port COM9: no such device (is the receiver plugged in?)"},
        {"/nonexistent/ttyUSB0", "COM1",
         "Unable to open port /nonexistent/ttyUSB0: no such device (is the receiver plugged in?)"},
    };
    for (const Case& c : cases) {
        CaptureState fresh;
        model::RecordingMessageSink messages{model::MessageAnswer::kOk};
        CaptureEngine engine(fresh, db, active, debugLog, messages, timers, dispatcher);
        engine.SetDevicePath(c.devicePath);
        EXPECT_FALSE(engine.OpenPort(c.portName));
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{c.message}));
    }
    EXPECT_EQ(platform::SerialPort::DevicePathForPort("COM1"), "/dev/ttyS0");
    EXPECT_EQ(platform::SerialPort::DevicePathForPort("COM4"), "/dev/ttyS3");
}

// A pseudo-terminal opens like a serial port but has no modem lines to wait on.
TEST_F(CaptureEngineTest, DeviceWithoutModemLinesIsReportedOnceAndCaptureIdles) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    {
        CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
        engine.SetDevicePath(name);
        ASSERT_TRUE(engine.OpenPort("COM1"));
        ASSERT_TRUE(Eventually([&] { return !sink.texts().empty(); }));
        EXPECT_TRUE(engine.captureFailed()) << "a runner must learn that capture gave up";
        std::this_thread::sleep_for(50ms);
        StopAndJoinWithin10s(engine);
    }
    ::close(master);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Unable to set mask"}));
    EXPECT_EQ(state.edgeCount.load(), 0);
}

// The driver counted more than one transition: either edges were missed during the last duration, or
// one came between the wait's return and the count, in which case the next wait spans it. Both the
// duration at the loss and the next one are dropped as the first after a loss.
TEST_F(CaptureEngineTest, LostEdgesDropTheDurationAtTheLossAndTheNextOne) {
    auto line = std::make_unique<PipeModemLine>();
    PipeModemLine& lineRef = *line;
    std::mutex mutex;
    std::vector<std::string> events;
    auto record = [&](const char* what) {
        std::lock_guard lock(mutex);
        events.push_back(what);
    };
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.SetListeners({[&](Duration) { record("duration"); }, [&] { record("loss"); }, nullptr, nullptr});
    engine.StartCapture(std::move(line));
    const char edges[] = "eelee";
    ASSERT_EQ(::write(lineRef.writeFd(), edges, 5), 5);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return events.size() == 7;
    }));
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(events, (std::vector<std::string>{"duration", "duration", "loss", "duration", "loss",
                                                "duration", "duration"}));
}

class ReplayTest : public CaptureEngineTest {
  protected:
    zembrix::testing::TempFolder folder;
};

TEST_F(ReplayTest, RecordedStreamIsHandedOverAsCapturedAndDrains) {
    // The first duration stands for the first edge and is not handed over, as in capture.
    folder.Write("capture.txt", "# two presses\nspace 560 pulse 560\n1690 560 hello\n400000 560 1690 560\n");
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(folder.File("capture.txt"), false));
    ASSERT_TRUE(Eventually([&] { return engine.ReplayDrained(); }));
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    EXPECT_EQ(state.edgeCount.load(), 8);
    StopAndJoinWithin10s(engine);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Replay: skipped 1 words that are not durations"}));
}

TEST_F(ReplayTest, NamedPipeIsALiveSource) {
    const std::string fifo = folder.File("live");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(fifo, true));
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        for (const char* piece : {"1 5", "60 169", "0 56", "0\n"}) {
            ::write(fd, piece, std::strlen(piece));
            std::this_thread::sleep_for(2ms);
        }
        ::close(fd);
    });
    ASSERT_TRUE(Eventually([&] { return engine.ReplayDrained(); }));
    writer.join();
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0}));
    StopAndJoinWithin10s(engine);
}

// The window's pipe: each writer (one per press) closes it, and the next one must still be heard.
TEST_F(ReplayTest, ReopenedPipeTakesOneWriterAfterAnother) {
    const std::string fifo = folder.File("presses");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(fifo, false, true));
    for (size_t press = 1; press <= 3; ++press) {
        // Non-blocking, so that a pipe nobody reads any more fails the test instead of hanging it.
        int fd = -1;
        ASSERT_TRUE(Eventually([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
            << "press " << press << ": the pipe has no reader";
        const char* code = "400000 560 1690 560\n";
        ASSERT_EQ(::write(fd, code, std::strlen(code)), static_cast<ssize_t>(std::strlen(code)));
        ::close(fd);
        ASSERT_TRUE(Eventually([&] { return dispatcher.keys().size() == press; }));
    }
    EXPECT_FALSE(engine.replayFinished());
    // Stopping ends the wait for a fourth writer.
    StopAndJoinWithin10s(engine);
    EXPECT_TRUE(sink.texts().empty());
}

// Only a pipe is opened again: a recorded file is replayed once.
TEST_F(ReplayTest, ReopeningLeavesAFileReplayedOnce) {
    folder.Write("capture.txt", "400000 560 1690 560 400000 560 1690 560\n");
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(folder.File("capture.txt"), false, true));
    ASSERT_TRUE(Eventually([&] { return engine.ReplayDrained(); }));
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    StopAndJoinWithin10s(engine);
}

TEST_F(ReplayTest, StopEndsAReplayWaitingForItsWriter) {
    const std::string fifo = folder.File("idle");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(fifo, false));
    std::this_thread::sleep_for(20ms);
    StopAndJoinWithin10s(engine);
    EXPECT_TRUE(sink.texts().empty());
}

TEST_F(ReplayTest, MissingFileIsReported) {
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    EXPECT_FALSE(engine.StartReplay(folder.File("none.txt"), false));
    EXPECT_EQ(sink.texts(),
              (std::vector<std::string>{"Unable to open replay file " + folder.File("none.txt")}));
}

}  // namespace
}  // namespace zembrix::capture
