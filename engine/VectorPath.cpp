/*
 * Picks which compiled form of the hot loops runs. The processor is probed once, the result seeds
 * one shared atomic, and level() reads that atomic on behalf of callers while limit() overwrites
 * it.
 */
#include "engine/VectorPath.h"

#include <algorithm>
#include <atomic>

namespace sonvera::vectorpath {

namespace {

Level detect() {
#if SONVERA_VECTOR_FORMS
    // The checks include that the system saves the wider registers (XGETBV).
    __builtin_cpu_init();
    // All four subsets are needed, since SONVERA_AVX512 code may use any of them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
        return Level::Avx512;
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
#endif
    return Level::Baseline;
}

std::atomic<Level>& current() {
    static std::atomic<Level> level{best()};
    return level;
}

}  // namespace

Level best() {
    static const Level found = detect();
    return found;
}

Level level() {
    return current().load(std::memory_order_relaxed);
}

void limit(Level highest) {
    // Level's declaration order makes min() work: on an AVX2 machine, limit(Level::Avx512) stores
    // Avx2.
    current().store(std::min(highest, best()), std::memory_order_relaxed);
}

}  // namespace sonvera::vectorpath
