#include "thread_window_timers.h"

namespace zembrix::app {

ThreadWindowTimers::ThreadWindowTimers(capture::SignalBlink& blink) : blink_(blink) {
    thread_ = std::thread([this] { Run(); });
}

ThreadWindowTimers::~ThreadWindowTimers() { Stop(); }

void ThreadWindowTimers::SetRepeatDelayHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onRepeatDelay_ = std::move(handler);
}

void ThreadWindowTimers::StartSignalBlink() {
    {
        std::lock_guard lock(mutex_);
        blinkDue_ = Clock::now() + std::chrono::milliseconds(capture::SignalBlink::kPeriodMs);
    }
    changed_.notify_all();
}

void ThreadWindowTimers::StartRepeatDelay(int32_t milliseconds) {
    {
        std::lock_guard lock(mutex_);
        repeatDue_ = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    }
    changed_.notify_all();
}

void ThreadWindowTimers::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ThreadWindowTimers::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::optional<Clock::time_point> next = blinkDue_;
        if (repeatDue_ && (!next || *repeatDue_ < *next)) next = repeatDue_;
        if (!next) {
            changed_.wait(lock);
            continue;
        }
        if (changed_.wait_until(lock, *next) == std::cv_status::no_timeout) continue;
        const Clock::time_point now = Clock::now();
        if (repeatDue_ && *repeatDue_ <= now) {
            // Timer 2 fires once: killed, then the lock released.
            repeatDue_.reset();
            std::function<void()> handler = onRepeatDelay_;
            lock.unlock();
            if (handler) handler();
            lock.lock();
        }
        if (blinkDue_ && *blinkDue_ <= now) {
            const capture::SignalBlink::Step step = blink_.Tick();
            if (step.killTimer) {
                blinkDue_.reset();
            } else {
                *blinkDue_ += std::chrono::milliseconds(capture::SignalBlink::kPeriodMs);
            }
        }
    }
}

}  // namespace zembrix::app
