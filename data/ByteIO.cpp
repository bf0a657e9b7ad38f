#include "data/ByteIO.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace sonvera {

double ExtendedToDouble(uint64_t significand, uint16_t signExponent) {
    constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
    constexpr uint64_t kDoubleHidden = uint64_t{1} << 52;
    const uint64_t sign = static_cast<uint64_t>(signExponent >> 15) << 63;
    const int exponent = signExponent & 0x7FFF;
    const uint64_t m = significand;
    const auto make = [sign](uint64_t bits) { return std::bit_cast<double>(sign | bits); };
    if (exponent == 0x7FFF) {
        // Infinity only with the integer bit set and an empty fraction; every
        // other pattern is a NaN. The payload's top bits are kept, quieted.
        if (m == kIntegerBit) return make(uint64_t{0x7FF} << 52);
        return make((uint64_t{0xFFF} << 51) | ((m >> 11) & (kDoubleHidden - 1)));
    }
    // Zero, and the extended denormals: below 2^-16382, far below the
    // smallest double, so they round to zero.
    if (exponent == 0) return make(0);
    // An unnormal, the zero significand included (a pseudo-zero).
    if ((m & kIntegerBit) == 0) return make((uint64_t{0xFFF} << 51));

    // value = m * 2^(unbiased - 63), 2^63 <= m < 2^64.
    const int unbiased = exponent - 16383;
    if (unbiased > 1023) return make(uint64_t{0x7FF} << 52);
    int biased = unbiased + 1023;
    // Bits of m below the double's 53: 11 for a normal result, more for a
    // subnormal one.
    int shift = 11;
    if (biased <= 0) {
        shift += 1 - biased;
        biased = 0;
    }
    uint64_t q = 0;
    if (shift < 64) {
        q = m >> shift;
        const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    } else if (shift == 64) {
        // q is 0; the whole of m is the rest, half is 2^63 (a tie goes to 0).
        if (m > kIntegerBit) q = 1;
    }
    // For a normal result q holds the hidden bit, which adds the 1 that
    // (biased - 1) lacks; a carry of the rounding into 2^53 moves into the
    // exponent, up to the infinity's pattern.
    const uint64_t exponentBits = biased > 0 ? static_cast<uint64_t>(biased - 1) << 52 : 0;
    return make(exponentBits + q);
}

bool ByteReader::fits(int64_t count, size_t itemSize) const {
    if (count < 0) return false;
    if (itemSize == 0) return true;
    return static_cast<uint64_t>(count) <= remaining() / itemSize;
}

uint64_t ByteReader::loadLE(size_t off, size_t n) const {
    if (!inRange(off, n)) {
        ok_ = false;
        return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(bytes_[off + i]) << (8 * i);
    return v;
}

bool ByteReader::advance(size_t n, size_t& start) {
    start = pos_;
    if (n > remaining()) {
        ok_ = false;
        pos_ = bytes_.size();
        return false;
    }
    pos_ += n;
    return true;
}

int32_t ByteReader::i32() {
    size_t at = 0;
    return advance(4, at) ? i32At(at) : 0;
}
uint32_t ByteReader::u32() {
    size_t at = 0;
    return advance(4, at) ? u32At(at) : 0;
}
int64_t ByteReader::i64() {
    size_t at = 0;
    return advance(8, at) ? i64At(at) : 0;
}
double ByteReader::f64() {
    size_t at = 0;
    return advance(8, at) ? f64At(at) : 0.0;
}
double ByteReader::f80() {
    size_t at = 0;
    return advance(10, at) ? f80At(at) : 0.0;
}
uint8_t ByteReader::u8() {
    size_t at = 0;
    return advance(1, at) ? u8At(at) : 0;
}

ByteReader ByteReader::take(size_t n) {
    return ByteReader(bytes(n));
}

std::span<const uint8_t> ByteReader::bytes(size_t n) {
    size_t at = 0;
    if (!advance(n, at)) return {};
    return bytes_.subspan(at, n);
}

int32_t ByteReader::i32At(size_t off) const {
    return static_cast<int32_t>(loadLE(off, 4));
}
uint32_t ByteReader::u32At(size_t off) const {
    return static_cast<uint32_t>(loadLE(off, 4));
}
int64_t ByteReader::i64At(size_t off) const {
    return static_cast<int64_t>(loadLE(off, 8));
}
double ByteReader::f64At(size_t off) const {
    return std::bit_cast<double>(loadLE(off, 8));
}
double ByteReader::f80At(size_t off) const {
    if (!inRange(off, 10)) {
        ok_ = false;
        return 0.0;
    }
    return ExtendedToDouble(loadLE(off, 8), static_cast<uint16_t>(loadLE(off + 8, 2)));
}
uint8_t ByteReader::u8At(size_t off) const {
    return static_cast<uint8_t>(loadLE(off, 1));
}

std::span<const uint8_t> ByteReader::bytesAt(size_t off, size_t n) const {
    if (!inRange(off, n)) {
        ok_ = false;
        return {};
    }
    return bytes_.subspan(off, n);
}

void ByteWriter::f64(double v) {
    storeLE(std::bit_cast<uint64_t>(v), 8);
}
void ByteWriter::f64At(size_t off, double v) {
    storeAt(off, std::bit_cast<uint64_t>(v), 8);
}

void ByteWriter::storeLE(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::storeAt(size_t off, uint64_t v, size_t n) {
    // A write outside the laid-out region is a programming error, never a
    // matter of file content.
    if (off > buf_.size() || n > buf_.size() - off)
        throw std::out_of_range("ByteWriter: write outside the laid-out region");
    for (size_t i = 0; i < n; ++i)
        buf_[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::bytesAt(size_t off, std::span<const uint8_t> b) {
    if (off > buf_.size() || b.size() > buf_.size() - off)
        throw std::out_of_range("ByteWriter: write outside the laid-out region");
    std::memcpy(buf_.data() + off, b.data(), b.size());
}

}  // namespace sonvera
