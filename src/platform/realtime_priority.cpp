#include "platform/realtime_priority.h"

#include <pthread.h>
#include <sched.h>

namespace zembrix::platform {

bool RequestRealtimePriority(int stepsBelow) {
    sched_param param{};
    // Near the top, but below the kernel's own real-time threads.
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 10 - stepsBelow;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace zembrix::platform
