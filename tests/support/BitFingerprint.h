#pragma once
// FNV-1a over the bits of values, for tests that pin a computation's output to the bit: a change
// of any bit of any value added changes the fingerprint. Doubles are taken by their IEEE bits
// (least significant byte first), integers widened to 64 bits, texts by their bytes.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace sonvera::test {

class BitFingerprint {
  public:
    void add(double x) { addBits(std::bit_cast<uint64_t>(x)); }
    void add(int64_t v) { addBits(static_cast<uint64_t>(v)); }
    void add(int32_t v) { add(int64_t{v}); }
    void add(bool v) { add(int64_t{v}); }
    void add(const std::string& text) {
        add(static_cast<int64_t>(text.size()));
        for (const char c : text)
            addByte(static_cast<unsigned char>(c));
    }
    uint64_t value() const { return hash_; }

  private:
    void addBits(uint64_t bits) {
        for (int i = 0; i < 8; ++i)
            addByte((bits >> (8 * i)) & 0xff);
    }
    void addByte(uint64_t byte) {
        hash_ ^= byte;
        hash_ *= 1099511628211ull;
    }
    uint64_t hash_ = 1469598103934665603ull;
};

// The fingerprint of a run of samples.
inline uint64_t fingerprint(const std::vector<double>& samples) {
    BitFingerprint f;
    for (const double x : samples)
        f.add(x);
    return f.value();
}

}  // namespace sonvera::test
