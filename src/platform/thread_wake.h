#pragma once

#include <pthread.h>

namespace zembrix::platform {

// Ends a blocking system call (a modem-line wait, a read from a pipe) in another thread: the
// wake signal has a handler that does nothing and is installed without SA_RESTART, so the call
// returns EINTR. A signal sent just before the thread blocks is lost, so callers repeat
// WakeThread until the thread has seen its stop flag.
void InstallWakeSignal();
void WakeThread(pthread_t thread);

}  // namespace zembrix::platform
