#pragma once
// The on-disk layout of the measurement records: every field with its name,
// its byte offset and the member it comes from. One table per record drives
// the writer, the reader and the listing of a file, so the three can never
// disagree about a field.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "data/ByteIO.h"
#include "data/Daten.h"

namespace sonvera {

inline constexpr size_t kHeaderSize = 344;   // TSaveData
inline constexpr size_t kBlockSize = 192;    // TBlockDaten7
inline constexpr size_t kValueSize = 44;     // TSaveIT6
inline constexpr size_t kRemarkOffset = 88;  // TBlockDaten7: length byte, then 100 bytes
inline constexpr size_t kHeaderTextCount = 29;

template <class R>
struct RecordField {
    using Member = std::variant<int32_t R::*, uint32_t R::*, int64_t R::*, double R::*>;
    const char* name;
    size_t offset;
    Member member;
    bool isTime = false;  // a TDateTime rather than a plain number
};

std::span<const RecordField<TSaveData>> headerFields();
std::span<const RecordField<TSaveIT6>> valueFields();
// Without the remark, which is a short string handled on its own.
std::span<const RecordField<TBlockDaten7>> blockFields();

struct TextField {
    const char* name;
    QString TsaveItHeader10::*member;
};
// The 29 texts in the order of the record, and in the order of the file
// (which differs: KALOFF is written last).
const std::array<TextField, kHeaderTextCount>& textsInRecordOrder();
const std::array<TextField, kHeaderTextCount>& textsInFileOrder();

// Writes the fields of `rec` into the laid-out region at `base`.
template <class R>
void writeFields(ByteWriter& w, size_t base, const R& rec, std::span<const RecordField<R>> fields) {
    for (const auto& f : fields) {
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(rec.*m)>;
                if constexpr (std::is_same_v<T, int32_t>) w.i32At(base + f.offset, rec.*m);
                if constexpr (std::is_same_v<T, uint32_t>) w.u32At(base + f.offset, rec.*m);
                if constexpr (std::is_same_v<T, int64_t>) w.i64At(base + f.offset, rec.*m);
                if constexpr (std::is_same_v<T, double>) w.f64At(base + f.offset, rec.*m);
            },
            f.member);
    }
}

// Reads the fields of `rec` from a reader holding exactly the record.
template <class R>
void readFields(const ByteReader& r, R& rec, std::span<const RecordField<R>> fields) {
    for (const auto& f : fields) {
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(rec.*m)>;
                if constexpr (std::is_same_v<T, int32_t>) rec.*m = r.i32At(f.offset);
                if constexpr (std::is_same_v<T, uint32_t>) rec.*m = r.u32At(f.offset);
                if constexpr (std::is_same_v<T, int64_t>) rec.*m = r.i64At(f.offset);
                if constexpr (std::is_same_v<T, double>) rec.*m = r.f64At(f.offset);
            },
            f.member);
    }
}

// A field's value as a double, for listings.
template <class R>
double fieldValue(const R& rec, const RecordField<R>& f) {
    return std::visit([&](auto m) { return static_cast<double>(rec.*m); }, f.member);
}

}  // namespace sonvera
