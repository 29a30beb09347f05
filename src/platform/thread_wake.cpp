/*
 * Sends a real-time signal whose handler does nothing, installed once per process, to cut short a
 * blocking call in a chosen thread.
 */
#include "platform/thread_wake.h"

#include <csignal>
#include <mutex>

namespace zembrix::platform {
namespace {

int WakeSignal() { return SIGRTMIN + 2; }

void IgnoreWake(int) {}

}  // namespace

void InstallWakeSignal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the interrupted call must return
        sigaction(WakeSignal(), &action, nullptr);
    });
}

void WakeThread(pthread_t thread) {
    // Installing first means the signal never meets its default action, which ends the process.
    InstallWakeSignal();
    pthread_kill(thread, WakeSignal());
}

}  // namespace zembrix::platform
