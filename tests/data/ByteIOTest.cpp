// The bounds-checked byte reader and writer under every file format.
#include <gtest/gtest.h>

#include <limits>

#include "data/ByteIO.h"

namespace sonvera {
namespace {

TEST(ByteIO, LittleEndianFieldsAtOffsets) {
    ByteWriter w;
    w.i32(-2);
    w.zeros(12);
    // The first field fills bytes 0-3 and the twelve zeros 4-15. The two writes at offsets replace
    // those zeros and do not move the end, so the double still lands at byte 16.
    w.i64At(4, 0x0102030405060708LL);
    w.u32At(12, 0xA1B2C3D4u);
    w.f64(1.5);
    const std::vector<uint8_t> expected = {0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2,    1,
                                           0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(w.data(), expected);
    // Four bytes from offset 22 would end at 26, beyond the 24 written: a write at an offset never
    // extends the buffer.
    EXPECT_THROW(w.i32At(22, 1), std::out_of_range);

    ByteReader r(expected);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.i64(), 0x0102030405060708LL);
    EXPECT_EQ(r.u32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.f64(), 1.5);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteIO, ReadsPastTheEndFailAndYieldZero) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    ByteReader r(bytes);
    EXPECT_EQ(r.i32(), 0x04030201);
    // One byte is left, too few for a field. The failed read uses it up too, hence remaining() is
    // 0 and not 1.
    EXPECT_EQ(r.i32(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);

    ByteReader at(bytes);
    EXPECT_EQ(at.i32At(1), 0x05040302);
    EXPECT_TRUE(at.ok());
    EXPECT_EQ(at.i32At(2), 0);
    EXPECT_FALSE(at.ok());
    EXPECT_EQ(ByteReader(bytes).take(6).size(), 0u);
    // Added plainly, this offset and length wrap round to 1 and would seem to fit.
    EXPECT_TRUE(ByteReader(bytes).bytesAt(std::numeric_limits<size_t>::max(), 2).empty());
}

TEST(ByteIO, CountsAreCheckedAgainstWhatRemains) {
    const std::vector<uint8_t> bytes(100);
    ByteReader r(bytes);
    r.skip(12);
    EXPECT_TRUE(r.fits(2, 44));
    EXPECT_FALSE(r.fits(3, 44));
    EXPECT_FALSE(r.fits(-1, 1));
    EXPECT_FALSE(r.fits(std::numeric_limits<int64_t>::max(), 192));
    EXPECT_TRUE(r.fits(0, 192));
}

}  // namespace
}  // namespace sonvera
