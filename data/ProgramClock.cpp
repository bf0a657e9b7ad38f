#include "data/ProgramClock.h"

#include <atomic>
#include <mutex>

#include "engine/ThreadSafety.h"

namespace sonvera {
namespace {

// Tests set the clock while engine threads read it: only under clockMutex.
// (A function-local static, so that it exists whenever a static initialiser
// asks for the time.)
Mutex clockMutex;
std::function<TDateTime()>& clockSlot() REQUIRES(clockMutex) {
    static std::function<TDateTime()> clock;
    return clock;
}
// Atomic:
std::atomic<int64_t> programVersion{kDefaultProgramVersion};

}  // namespace

TDateTime ProgramNow() {
    std::function<TDateTime()> clock;
    {
        MutexLock l(clockMutex);
        clock = clockSlot();
    }
    if (clock) return clock();
    return ProcessClock().ProgramClock();
}

Clock& ProcessClock() {
    // Never destroyed: threads that outlive static destruction may still ask.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

void SetProgramClock(std::function<TDateTime()> clock) {
    MutexLock l(clockMutex);
    clockSlot() = std::move(clock);
}

int64_t ProgramVersion() {
    return programVersion.load();
}
void SetProgramVersion(int64_t packed) {
    programVersion.store(packed);
}

}  // namespace sonvera
