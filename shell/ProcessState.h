#pragma once
// Process-wide words written by the main window and the drivers, read by
// everybody.

#include <atomic>

namespace sonvera {

struct ProcessState {
    std::atomic<int> MicMode{1};      // 1 one microphone, 3 two
    std::atomic<int> AudioStatus{0};  // bit 0 input, bit 1 output, bit 2 two inputs
    std::atomic<bool> MessungLaeuft{false};
};

}  // namespace sonvera
