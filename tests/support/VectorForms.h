#pragma once
// Runs a check once for each form of the engine's hot loops that this processor can run
// (baseline, AVX2, AVX-512; see engine/VectorPath.h), each under a trace naming the form, and
// leaves the best form in force afterwards.

#include <gtest/gtest.h>

#include "engine/VectorPath.h"

namespace sonvera::test {

template <typename Check>
void forEachVectorForm(Check check) {
    static const char* const kNames[] = {"baseline", "AVX2", "AVX-512"};
    const int best = static_cast<int>(vectorpath::best());
    for (int form = 0; form <= best; ++form) {
        SCOPED_TRACE(kNames[form]);
        vectorpath::limit(static_cast<vectorpath::Level>(form));
        check();
    }
    vectorpath::limit(vectorpath::Level::Avx512);
}

}  // namespace sonvera::test
