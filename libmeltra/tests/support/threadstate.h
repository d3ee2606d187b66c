#pragma once
// The scheduler's view of a thread of this process, for tests that act while
// another thread is blocked in a read or a wait: the thread's system id, and
// whether it is asleep right now.
#include <sys/types.h>

namespace meltra_test {

// The calling thread's system id.
pid_t systemThreadId();

// Whether thread `tid` of this process is asleep (blocked on a wait, a read
// or a lock); false for 0 and for a thread that has ended.
bool isAsleep(pid_t tid);

}  // namespace meltra_test
