#pragma once
// The engine's hot loops (the weighting filters, the per-sample integration) are compiled three
// times on x86-64: for the instruction set every x86-64 processor has, for AVX2 and for AVX-512;
// the best form the processor has runs. All forms compile the same source: every value comes
// from the same IEEE operations in the same order, so they give the same bits, on every
// machine. Two things keep it so: the compiler never reassociates floating-point operations
// (no -ffast-math), and it never fuses a multiplication and an addition into one fused
// multiply-add, which rounds once where the source rounds twice. The AVX2 form is compiled
// without FMA; AVX-512 always has FMA, so the engine is compiled with -ffp-contract=off.
//
// A hot loop is a body marked SONVERA_HOT_BODY (inlined into each form), called from a baseline
// function, a SONVERA_AVX2 and a SONVERA_AVX512 function, chosen with level().

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define SONVERA_VECTOR_FORMS 1
#define SONVERA_AVX2 __attribute__((target("avx2")))
#define SONVERA_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw")))
#define SONVERA_HOT_BODY __attribute__((always_inline)) inline
#else
#define SONVERA_VECTOR_FORMS 0
#define SONVERA_AVX2
#define SONVERA_AVX512
#define SONVERA_HOT_BODY inline
#endif

namespace sonvera::vectorpath {

enum class Level { Baseline, Avx2, Avx512 };
inline constexpr int kLevels = 3;

// The form that runs: the best the processor and the system support, at most the limit.
Level level();
// The best form the processor and the system support.
Level best();
// For tests and benchmarks: run at most `highest`; limit(Level::Avx512) restores the best.
// Not while an engine computes.
void limit(Level highest);

}  // namespace sonvera::vectorpath
