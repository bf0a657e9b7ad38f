#pragma once
// The engine's hot loops (the weighting filters, the per-sample integration) are compiled twice
// on x86-64: for the instruction set every x86-64 processor has, and for AVX2, which runs where
// the processor has it. Both compile the same source: every value comes from the same IEEE
// operations in the same order, so the two give the same bits, on every machine. The AVX2 form
// must never enable fused multiply-add (target "fma"): a fused multiply-add rounds once where
// the source rounds twice, and the results would no longer be those of the baseline.
//
// A hot loop is a body marked SONVERA_HOT_BODY (inlined into each form), called from a baseline
// function and from a SONVERA_AVX2 function, and chosen with useAvx2().

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define SONVERA_AVX2_PATH 1
#define SONVERA_AVX2 __attribute__((target("avx2")))
#define SONVERA_HOT_BODY __attribute__((always_inline)) inline
#else
#define SONVERA_AVX2_PATH 0
#define SONVERA_AVX2
#define SONVERA_HOT_BODY inline
#endif

namespace sonvera::vectorpath {

// True when the AVX2 forms run: the processor and the system support AVX2, and allow() has not
// switched it off.
bool useAvx2();

// For tests and benchmarks: false runs the baseline forms even where AVX2 exists; true goes
// back to the best form the processor has. Not while an engine computes.
void allow(bool avx2);

}  // namespace sonvera::vectorpath
