#pragma once
// Little-endian, bounds-checked reading and writing of file fields. Every
// file of the program is read and written through these two classes, one
// field at a time; no struct is ever copied to or from disk.
//
// A reader never reads outside its bytes: a read past the end sets the
// reader's failed flag and yields zero, so a parser may read a run of fields
// and check `ok()` once. Counts taken from a file are checked with
// `fits()` before anything is allocated for them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonvera {

// An 80-bit extended-precision float (64-bit significand with an explicit
// integer bit, 15-bit exponent biased by 16383, sign bit) rounded to the
// nearest double, ties to even; computed on the bits, so the result does not
// depend on what `long double` is on the machine. Too large gives an
// infinity, too small a zero of the same sign; the invalid encodings (a
// clear integer bit with an exponent that is neither 0 nor all ones, as the
// FPU treats them) give a NaN.
double ExtendedToDouble(uint64_t significand, uint16_t signExponent);

class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool atEnd() const { return remaining() == 0; }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    // True when `count` items of `itemSize` bytes each lie in the bytes that
    // remain (without overflow for any count a file can hold).
    bool fits(int64_t count, size_t itemSize) const;

    // Sequential reads at the current position.
    int32_t i32();
    uint32_t u32();
    int64_t i64();
    double f64();
    double f80();  // 10 bytes, see ExtendedToDouble
    uint8_t u8();
    // The next `n` bytes as a reader of their own; the position moves past them.
    ByteReader take(size_t n);
    std::span<const uint8_t> bytes(size_t n);
    void skip(size_t n) { take(n); }

    // Reads at a fixed offset from the start of this reader; the position
    // does not move.
    int32_t i32At(size_t off) const;
    uint32_t u32At(size_t off) const;
    int64_t i64At(size_t off) const;
    double f64At(size_t off) const;
    double f80At(size_t off) const;
    uint8_t u8At(size_t off) const;
    std::span<const uint8_t> bytesAt(size_t off, size_t n) const;
    // A fixed-offset read that would leave the bytes marks the reader failed.
    bool inRange(size_t off, size_t n) const { return off <= size() && n <= size() - off; }

  private:
    uint64_t loadLE(size_t off, size_t n) const;
    bool advance(size_t n, size_t& start);

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    mutable bool ok_ = true;
};

class ByteWriter {
  public:
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t> release() { return std::move(buf_); }
    size_t size() const { return buf_.size(); }

    // Sequential writes at the end.
    void i32(int32_t v) { storeLE(static_cast<uint32_t>(v), 4); }
    void u32(uint32_t v) { storeLE(v, 4); }
    void i64(int64_t v) { storeLE(static_cast<uint64_t>(v), 8); }
    void f64(double v);
    void u8(uint8_t v) { buf_.push_back(v); }
    void bytes(std::span<const uint8_t> b) { buf_.insert(buf_.end(), b.begin(), b.end()); }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    // Writes into a region already laid out (by `zeros`), at `off` from the
    // start of the buffer. The region must exist.
    void i32At(size_t off, int32_t v) { storeAt(off, static_cast<uint32_t>(v), 4); }
    void u32At(size_t off, uint32_t v) { storeAt(off, v, 4); }
    void i64At(size_t off, int64_t v) { storeAt(off, static_cast<uint64_t>(v), 8); }
    void f64At(size_t off, double v);
    void u8At(size_t off, uint8_t v) { storeAt(off, v, 1); }
    void bytesAt(size_t off, std::span<const uint8_t> b);

  private:
    void storeLE(uint64_t v, size_t n);
    void storeAt(size_t off, uint64_t v, size_t n);

    std::vector<uint8_t> buf_;
};

}  // namespace sonvera
