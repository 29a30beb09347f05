#pragma once

#include <atomic>
#include <cstdint>

namespace zembrix::capture {

// The blink of the signal indicator and the tray icon on serial-line activity (the blink timer, 50 ms).
// The capture thread starts a blink when none runs: Start(), then WindowTimers::StartSignalBlink()
// starts the window's timer. Each timer tick on the window thread calls Tick() and draws what it
// returns; the window only draws, the sequence lives here.
class SignalBlink {
  public:
    // The lamp to show: red and green alternate while a signal comes, grey when it has gone.
    enum class Icon { kUnchanged, kSignalRed, kSignalGreen, kIdleGrey };

    static constexpr int kPeriodMs = 50;

    struct Step {
        Icon icon = Icon::kUnchanged;
        bool killTimer = false;  // the window kills the blink timer (running() is already false)
    };

    bool running() const { return blinkRunning_.load(std::memory_order_acquire) != 0; }
    int32_t tick() const { return blinkTick_.load(std::memory_order_relaxed); }

    // What StartSignalBlink does to the two words: a blink is running from its first tick.
    void Start();
    // One tick of the blink timer: red and green alternate for six ticks, then the idle icon, one quiet tick,
    // then the timer ends. Ticks already queued when it was killed change nothing.
    Step Tick();

  private:
    std::atomic<int32_t> blinkRunning_{0};
    std::atomic<int32_t> blinkTick_{0};
};

}  // namespace zembrix::capture
