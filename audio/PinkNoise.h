#pragma once
// The test signal's pink noise: a deterministic buffer whose spectrum falls
// 3 dB per octave, for OutputSignal to loop. The same seed gives the same
// samples, so a played signal can be reproduced.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonvera {

// `frames` samples of pink noise scaled so that the largest magnitude is
// exactly 1.0 (full scale); a level of 0 dB then never clips.
std::vector<double> MakePinkNoise(size_t frames, uint32_t seed = 1);

// A test-signal buffer of 10 s at the given rate: long enough that its loop
// is not heard as a repetition.
inline std::vector<double> MakePinkNoiseBuffer(int sampleRate) {
    return MakePinkNoise(static_cast<size_t>(sampleRate) * 10);
}

}  // namespace sonvera
