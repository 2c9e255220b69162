#pragma once

// How a row routine with a vector variant (the camera's format conversion, the compositor's row
// kernels) picks the variant to run. The AVX2 variant lives in a file of its own, compiled only
// for x86-64 (inside #if TAVELIN_X86_64) with TAVELIN_AVX2 on each function, and is called only
// where this processor runs AVX2; every variant computes exactly the portable one's bytes.
// Wider variants measured no whole-program gain worth their code.

#if defined(__x86_64__)
#define TAVELIN_X86_64 1
#define TAVELIN_AVX2 __attribute__((target("avx2")))
#else
#define TAVELIN_X86_64 0
#endif

namespace platform {

inline bool processorRunsAvx2() {
#if TAVELIN_X86_64
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
}

// `avx2` (a function or a table of them) where this processor runs it, null otherwise.
template <typename Variant>
Variant* runnableAvx2(Variant* avx2) {
    return processorRunsAvx2() ? avx2 : nullptr;
}

// The variant to run: `avx2` as runnableAvx2 gave it, or the portable one where that is null.
template <typename Variant>
Variant* fastestVariant(Variant* portable, Variant* avx2) {
    return avx2 ? avx2 : portable;
}

}  // namespace platform
