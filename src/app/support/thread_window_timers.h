#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "capture/signal_blink.h"
#include "capture/window_timers.h"

namespace zembrix::app {

// The window's two timers for a program without a window: one thread delivers the blink ticks
// (50 ms, until the blink ends) and the one-shot repeat delay, in place of the window thread.
class ThreadWindowTimers : public capture::WindowTimers {
  public:
    explicit ThreadWindowTimers(capture::SignalBlink& blink);
    ~ThreadWindowTimers() override;
    ThreadWindowTimers(const ThreadWindowTimers&) = delete;
    ThreadWindowTimers& operator=(const ThreadWindowTimers&) = delete;

    // What the tick of the repeat-delay timer calls (the recognizer's release of the lock).
    void SetRepeatDelayHandler(std::function<void()> handler);

    void StartSignalBlink() override;
    void StartRepeatDelay(int32_t milliseconds) override;
    void Stop();

  private:
    using Clock = std::chrono::steady_clock;
    void Run();

    capture::SignalBlink& blink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> blinkDue_;
    std::optional<Clock::time_point> repeatDue_;
    std::function<void()> onRepeatDelay_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zembrix::app
