// AVX-512 versions of the hottest loops, chosen at run time: one build serves every x86-64
// processor, and those with AVX-512 (byte and compress instructions included) take the vector
// forms. Not on Windows, where the compiler does not align the stack for these vectors.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define TESSARY_AVX512 1
#include <immintrin.h>

// The instructions the vector forms take; a function that uses them carries this attribute.
#define TESSARY_AVX512_TARGET \
  [[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,pclmul")]]

namespace tessary {

// Whether this processor has every instruction of TESSARY_AVX512_TARGET.
inline bool has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("pclmul");
  return has;
}

}  // namespace tessary
#else
#define TESSARY_AVX512 0
#endif
