#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "capture/capture_engine.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;

// Reads what the real dispatcher reads: the active Group's slot and the key's name.
class ReadingDispatcher : public KeyDispatcher {
  public:
    explicit ReadingDispatcher(const model::KeyDatabase& db) : db_(db) {}
    void DispatchKey(int keyIndex) override {
        std::optional<model::EntrySlot> slot = db_.SlotCopy(db_.activeGroup(), keyIndex);
        auto keys = db_.Templates();
        if (slot && keyIndex < keys->keyCount())
            nameBytes += keys->names[keyIndex].size() + slot->entryName.size();
        ++dispatched;
    }
    std::atomic<int> dispatched{0};
    std::atomic<size_t> nameBytes{0};

  private:
    const model::KeyDatabase& db_;
};

// Durations stream through capture and recognition while the window thread's jobs run at the same
// time: keys learned and deleted, slots edited, the tolerance and active Group changed, learning
// lists cleared and copied, the repeat delay released. Run under ThreadSanitizer by the tsan build.
TEST(RecognitionStressTest, KeysChangeWhileDurationsAreRecognised) {
    constexpr int kEdges = 20000;
    const std::vector<uint32_t> code = {560, 1690, 560, 40000};
    std::vector<uint32_t> times(kEdges + 1);
    for (int i = 1; i <= kEdges; ++i) times[i] = times[i - 1] + code[i % code.size()];

    CaptureState state;
    model::KeyDatabase db;
    model::ActiveValues active;
    DebugLog debugLog;
    model::RecordingMessageSink sink{model::MessageAnswer::kOk};
    testing::RecordingTimers timers;
    ReadingDispatcher dispatcher(db);
    testing::ScriptedClock clock(times);
    db.AppendKey("Code", {1690, 560, 40000, 560});

    auto line = std::make_unique<testing::PipeModemLine>();
    const int edgeFd = line->writeFd();
    testing::PipeModemLine& lineRef = *line;
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher, &clock);
    engine.StartCapture(std::move(line));

    std::atomic<bool> streaming{true};
    std::thread windowThread([&] {
        for (int round = 0; streaming; ++round) {
            db.AppendKey("K" + std::to_string(round), {560, 1690, static_cast<uint32_t>(round % 7) * 100});
            db.EditSlot(round % model::kGroupCount, round % 3, [&](model::EntrySlot& slot) {
                slot.entryInUse = 1;
                slot.entryName = "E" + std::to_string(round);
                slot.repeatDelayEnabled = round % 2;
            });
            db.SetActiveGroup(round % 3);
            active.activeTolerance = 20 + round % 20;
            if (db.keyCount() > 6) db.DeleteKey(1 + round % (db.keyCount() - 1));
            state.learningActive = round % 2;
            // Not every round: on a loaded machine recognition must still get some durations through.
            if (round % 8 == 0) state.ClearHandOverList();
            state.ClearLearningList();
            (void)state.CopyLearningList();
            engine.OnRepeatDelayElapsed();
            std::this_thread::sleep_for(100us);
        }
    });

    for (int sent = 0; sent < kEdges; sent += 100) testing::PipeModemLine::Edges(edgeFd, 100);
    // Every edge has been taken once the capture thread waits for the one after the last.
    bool allTimed = false;
    for (int i = 0; i < 6000 && !allTimed; ++i) {
        allTimed = lineRef.waits.load() > kEdges;
        if (!allTimed) std::this_thread::sleep_for(5ms);
    }
    streaming = false;
    windowThread.join();
    // On a machine so loaded that the hand-over was cleared each time before recognition got to
    // it, the edges after the storm still reach it.
    testing::PipeModemLine::Edges(edgeFd, 100);
    for (int i = 0; i < 2000 && engine.recognizer().processedCount() == 0; ++i)
        std::this_thread::sleep_for(5ms);

    engine.StopCapture();
    std::future<void> joined = std::async(std::launch::async, [&] { engine.Join(); });
    ASSERT_EQ(joined.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(allTimed);
    EXPECT_GT(engine.recognizer().processedCount(), 0u);
    EXPECT_TRUE(sink.texts().empty());
}

}  // namespace
}  // namespace zembrix::capture
