#pragma once
// Device sample formats and their conversion to full-scale-normalised doubles.
// Every driver uses these same factors, so that one code step means the same
// level whatever the device delivers. The largest positive integer code maps to
// exactly 1.0; the most negative code lands one step below -1.0.

#include <cstdint>
#include <cstring>

namespace sonvera {

enum class SampleFormat {
    Int16,        // 16-bit signed, little-endian
    Int24Packed,  // 24-bit signed in 3 bytes, little-endian
    Int32,        // 32-bit signed, little-endian
    Float32,      // IEEE single, copied unchanged
    Float64,      // IEEE double, copied unchanged
};

inline constexpr double kInt16Scale = 1.0 / 32767.0;
inline constexpr double kInt32Scale = 1.0 / 2147483647.0;

constexpr int bytesPerSample(SampleFormat f) {
    switch (f) {
        case SampleFormat::Int16:
            return 2;
        case SampleFormat::Int24Packed:
            return 3;
        case SampleFormat::Int32:
            return 4;
        case SampleFormat::Float32:
            return 4;
        case SampleFormat::Float64:
            return 8;
    }
    return 0;
}

// Converts one little-endian sample at p. The byte assembly does not depend on
// the host's byte order; float formats assume an IEEE little-endian host.
template <SampleFormat F>
inline double convertSample(const unsigned char* p) {
    if constexpr (F == SampleFormat::Int16) {
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        return v * kInt16Scale;
    } else if constexpr (F == SampleFormat::Int24Packed) {
        // The three bytes become the top three bytes of a 32-bit integer.
        const uint32_t u = (uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24);
        return static_cast<int32_t>(u) * kInt32Scale;
    } else if constexpr (F == SampleFormat::Int32) {
        const uint32_t u = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                           (uint32_t{p[3]} << 24);
        return static_cast<int32_t>(u) * kInt32Scale;
    } else if constexpr (F == SampleFormat::Float32) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    } else {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
}

// Runtime-dispatched form, for callers outside the per-sample path.
double convertSample(SampleFormat format, const unsigned char* p);

}  // namespace sonvera
