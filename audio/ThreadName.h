#pragma once
// Names the calling thread (at most 15 characters on Linux), so that a
// thread's own CPU time can be told from the others' (top -H, ps -L,
// /proc/<pid>/task/*/comm; bench/driver-cpu.sh). Called once, when a thread
// starts, never per buffer: it is a system call.

#if defined(__linux__)
#include <pthread.h>
#endif

namespace sonvera {

inline void NameThisThread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

}  // namespace sonvera
