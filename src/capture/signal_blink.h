#pragma once

#include <atomic>
#include <cstdint>

namespace zembrix::capture {

// The blink of the signal indicator and the tray icon on serial-line activity (timer 1, 50 ms).
// The capture thread starts a blink when none runs: Start(), then WindowTimers::StartSignalBlink()
// starts the window's timer. Each timer tick on the window thread calls Tick() and draws what it
// returns; the window only draws, the sequence lives here.
class SignalBlink {
  public:
    enum class Icon { kUnchanged, kActive143, kActive144, kIdle146 };

    // Icon resource numbers of the indicator images.
    static constexpr int kIconActive = 143;
    static constexpr int kIconActiveAlternate = 144;
    static constexpr int kIconIdle = 146;
    static constexpr int kPeriodMs = 50;

    struct Step {
        Icon icon = Icon::kUnchanged;
        bool killTimer = false;  // the window kills timer 1 (running() is already false)
    };

    bool running() const { return blinkRunning_.load(std::memory_order_acquire) != 0; }
    int32_t tick() const { return blinkTick_.load(std::memory_order_relaxed); }

    // What StartSignalBlink does to the two words: a blink is running from its first tick.
    void Start();
    // One tick of timer 1: 143/144 alternate for six ticks, then the idle icon, one quiet tick,
    // then the timer ends. Ticks already queued when it was killed change nothing.
    Step Tick();

  private:
    std::atomic<int32_t> blinkRunning_{0};
    std::atomic<int32_t> blinkTick_{0};
};

}  // namespace zembrix::capture
