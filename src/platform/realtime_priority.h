#pragma once

namespace zembrix::platform {

// Asks for real-time (SCHED_FIFO) scheduling for the calling thread, so that an edge is timed as
// soon as the wait returns. Most users lack the right; the thread then carries on as it was.
// Returns whether it was granted. `stepsBelow` lowers the priority, for threads that must never
// hold up capture.
bool RequestRealtimePriority(int stepsBelow = 0);

}  // namespace zembrix::platform
