#include "data/ProgramClock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace sonvera {
namespace {

std::mutex clockMutex;
std::function<TDateTime()>& clockSlot() {
    static std::function<TDateTime()> clock;
    return clock;
}
std::atomic<int64_t> programVersion{kDefaultProgramVersion};

}  // namespace

TDateTime ProgramNow() {
    std::function<TDateTime()> clock;
    {
        std::lock_guard l(clockMutex);
        clock = clockSlot();
    }
    if (clock) return clock();
    return LocalDateTimeFromUtcMs(unixMs(std::chrono::system_clock::now()));
}

void SetProgramClock(std::function<TDateTime()> clock) {
    std::lock_guard l(clockMutex);
    clockSlot() = std::move(clock);
}

int64_t ProgramVersion() {
    return programVersion.load();
}
void SetProgramVersion(int64_t packed) {
    programVersion.store(packed);
}

}  // namespace sonvera
