#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "../model/temp_folder.h"
#include "capture/capture_engine.h"
#include "capture_fakes.h"
#include "protocols/ir_protocol.h"
#include "protocols/toggle_bit.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;
using protocols::Durations;
using testing::RecordingDispatcher;
using testing::RecordingTimers;

class EventRecorder : public PressEventObserver {
  public:
    void OnPressEvent(const PressEvent& event) override {
        std::lock_guard lock(mutex_);
        std::string line = std::string(PressEventName(event.kind)) + " " + std::to_string(event.keyIndex);
        if (event.kind == PressEventKind::Repeat) line += " #" + std::to_string(event.repeat);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

Durations Code(const char* protocol, uint32_t address, uint32_t command) {
    return *protocols::Encode(protocols::IrCode{protocol, address, command});
}

// A capture as a receiver makes it: every frame `period` µs after the one before, the last one
// followed by the silence of a released button.
class Capture {
  public:
    Capture& Frame(const Durations& frame, uint32_t period) {
        Pause(period);
        durations_.insert(durations_.end(), frame.begin(), frame.end());
        frameLength_ = 0;
        for (const uint32_t d : frame) frameLength_ += d;
        return *this;
    }
    Capture& Silence(uint32_t us) {
        pendingPause_ += us;
        frameLength_ = 0;
        return *this;
    }
    std::string Text() {
        Pause(0);
        std::string text = "100000\n";
        for (const uint32_t d : durations_) text += std::to_string(d) + "\n";
        return text + "1000000\n";
    }

  private:
    void Pause(uint32_t period) {
        const uint32_t pause = pendingPause_ + (period > frameLength_ ? period - frameLength_ : 0);
        if (!durations_.empty() && pause != 0) durations_.push_back(pause);
        pendingPause_ = 0;
    }
    Durations durations_;
    uint32_t frameLength_ = 0;
    uint32_t pendingPause_ = 0;
};

class PressEngineTest : public ::testing::Test {
  protected:
    // Replays `capture` through a capture engine and returns the keys dispatched, once every
    // press is over.
    std::vector<int> Replay(const std::string& capture, bool framing) {
        active.activeEndOfCodeFraming.store(framing);
        folder.Write("capture.txt", capture);
        CaptureState state;
        DebugLog debugLog;
        model::RecordingMessageSink sink{model::MessageAnswer::kOk};
        RecordingTimers timers;
        RecordingDispatcher dispatcher;
        CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
        events = std::make_unique<EventRecorder>();
        engine.AddPressEventObserver(*events);
        EXPECT_TRUE(engine.StartReplay(folder.File("capture.txt"), false));
        for (int i = 0; i < 2000 && !engine.ReplayDrained(); ++i) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(engine.ReplayDrained());
        engine.StopCapture();
        engine.Join();
        return dispatcher.keys();
    }

    model::KeyDatabase db;
    model::ActiveValues active;
    zembrix::testing::TempFolder folder;
    std::unique_ptr<EventRecorder> events;
};

TEST_F(PressEngineTest, AHeldNecButtonIsOnePressWithItsRepeatFrames) {
    const Durations power = Code("NEC", 4, 8);
    db.AppendKey("Power", power);
    const Durations repeatFrame = {9000, 2250, 560};
    Capture capture;
    capture.Frame(power, 108000);
    for (int i = 0; i < 4; ++i) capture.Frame(repeatFrame, 108000);
    capture.Silence(400000).Frame(power, 108000);
    for (bool framing : {false, true}) {
        EXPECT_EQ(Replay(capture.Text(), framing), (std::vector<int>{0, 0})) << framing;
        EXPECT_EQ(events->lines(), (std::vector<std::string>{"press 0", "repeat 0 #1", "repeat 0 #2",
                                                             "repeat 0 #3", "repeat 0 #4", "release 0",
                                                             "short 0", "press 0", "release 0", "short 0"}))
            << framing;
    }
}

TEST_F(PressEngineTest, RcKeysAreRecognisedWithEitherToggleAndEachToggleIsANewPress) {
    for (const char* protocol : {"RC5", "RC6"}) {
        db.ClearKeys();
        const Durations learned = Code(protocol, 4, 12);
        const std::optional<Durations> toggled = protocols::WithToggleFlipped(learned);
        ASSERT_TRUE(toggled) << protocol;
        const Durations& flipped = *toggled;
        db.AppendKey("Other", Code(protocol, 4, 13));
        db.AppendKey("Power", learned);
        // Eight presses, toggles alternating, each sent twice, 150 ms from the last copy's start to
        // the next press: the silence between is longer than a copy's but not than the release time.
        Capture capture;
        for (int press = 0; press < 8; ++press) {
            const Durations& code = press % 2 == 0 ? flipped : learned;
            capture.Frame(code, 150000).Frame(code, 114000);
        }
        for (bool framing : {false, true})
            EXPECT_EQ(Replay(capture.Text(), framing), std::vector<int>(8, 1)) << protocol << framing;
    }
}

TEST_F(PressEngineTest, JvcCopiesWithoutHeaderAreRepeatsOfTheirPress) {
    const Durations code = Code("JVC", 3, 9);
    db.AppendKey("Play", code);
    const Durations copy(code.begin() + 2, code.end());
    Capture capture;
    capture.Frame(code, 60000).Frame(copy, 60000).Frame(copy, 60000);
    EXPECT_EQ(Replay(capture.Text(), false), (std::vector<int>{0}));
    EXPECT_EQ(events->lines(),
              (std::vector<std::string>{"press 0", "repeat 0 #1", "repeat 0 #2", "release 0", "short 0"}));
}

}  // namespace
}  // namespace zembrix::capture
