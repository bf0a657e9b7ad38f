#pragma once
// Byte offsets of the fields of the measurement records, looked up by name
// in the layout table the writer and the reader use, for tests that damage
// a file at a chosen field.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/RecordLayout.h"

namespace sonvera::test {

// The offset of `name` within its record; a name the table lacks throws,
// which fails the test that asked.
template <class R>
size_t fieldOffset(std::span<const RecordField<R>> fields, std::string_view name) {
    for (const auto& f : fields)
        if (name == f.name) return f.offset;
    throw std::invalid_argument("no record field " + std::string(name));
}

// From the start of the file: the header is the file's first record.
inline size_t headerOffset(std::string_view name) {
    return fieldOffset(headerFields(), name);
}
// From the start of a block or a value record.
inline size_t blockOffset(std::string_view name) {
    return fieldOffset(blockFields(), name);
}
inline size_t valueOffset(std::string_view name) {
    return fieldOffset(valueFields(), name);
}

}  // namespace sonvera::test
