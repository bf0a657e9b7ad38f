#include "engine/VectorPath.h"

#include <atomic>

namespace sonvera::vectorpath {

namespace {

bool processorHasAvx2() {
#if SONVERA_AVX2_PATH
    // Also checks that the system saves the AVX registers (XGETBV).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<bool>& avx2() {
    static std::atomic<bool> on{processorHasAvx2()};
    return on;
}

}  // namespace

bool useAvx2() {
    return avx2().load(std::memory_order_relaxed);
}

void allow(bool avx2On) {
    avx2().store(avx2On && processorHasAvx2(), std::memory_order_relaxed);
}

}  // namespace sonvera::vectorpath
