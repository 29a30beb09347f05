#include "capture/signal_blink.h"

namespace zembrix::capture {

void SignalBlink::Start() {
    blinkTick_.store(0, std::memory_order_relaxed);
    blinkRunning_.store(1, std::memory_order_release);
}

SignalBlink::Step SignalBlink::Tick() {
    const int32_t t = blinkTick_.load(std::memory_order_relaxed);
    Step step;
    if (t >= 0 && t <= 5) {
        step.icon = (t % 2 == 0) ? Icon::kSignalRed : Icon::kSignalGreen;
    } else if (t == 6) {
        step.icon = Icon::kIdleGrey;
    } else if (t == 8) {
        step.killTimer = true;
    }
    // The tick is stored before the blink is released, so that a Start() by the capture thread
    // right after the release is never overwritten by this tick's count.
    blinkTick_.store(t + 1, std::memory_order_relaxed);
    if (step.killTimer) blinkRunning_.store(0, std::memory_order_release);
    return step;
}

}  // namespace zembrix::capture
