#include "engine/RecordTap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace sonvera {

bool RecordTap::allocate() {
    release();
    double* fresh = new (std::nothrow) double[kLength]();
    if (!fresh) return false;
    writePos_.store(0, std::memory_order_relaxed);
    buffer_.store(fresh, std::memory_order_seq_cst);
    return true;
}

void RecordTap::release() {
    // With both sides sequentially consistent either the writer sees no
    // buffer, or this sees its busy flag and waits until the copy is done.
    double* old = buffer_.exchange(nullptr, std::memory_order_seq_cst);
    while (writing_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    delete[] old;
}

void RecordTap::write(const double* samples, int32_t n) noexcept {
    writing_.store(true, std::memory_order_seq_cst);
    double* b = buffer_.load(std::memory_order_seq_cst);
    if (b && n > 0 && n < kLength) {
        const int32_t pos = writePos_.load(std::memory_order_relaxed);
        const int32_t first = std::min(n, kLength - pos);
        std::memcpy(b + pos, samples, sizeof(double) * static_cast<size_t>(first));
        std::memcpy(b, samples + first, sizeof(double) * static_cast<size_t>(n - first));
        writePos_.store((pos + n) % kLength, std::memory_order_release);
    }
    writing_.store(false, std::memory_order_release);
}

}  // namespace sonvera
