// The vector forms of the hottest loops (the reader, the UTF-8 check, the field tests), chosen at
// run time: one build serves every x86-64 processor. Each loop has a portable form and may have
// an AVX2 form and an AVX-512 form; a call takes the best form the processor runs, unless the
// forms are capped for the process (set_vector_forms, for the tests, fuzz targets and benchmarks
// that hold the forms against each other) or at build time (TESSARY_MAX_VECTOR_FORM).
//
// Not on Windows: its compilers align the stack to 16 bytes only, and a 32- or 64-byte vector
// spilled to the stack by an aligned store would fault.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && \
    !defined(TESSARY_MAX_VECTOR_FORM_NONE)
#define TESSARY_AVX2 1
#if !defined(TESSARY_MAX_VECTOR_FORM_AVX2)
#define TESSARY_AVX512 1
#else
#define TESSARY_AVX512 0
#endif
#else
#define TESSARY_AVX2 0
#define TESSARY_AVX512 0
#endif

#if TESSARY_AVX2
#include <immintrin.h>

// The instructions each form takes; a function that uses them carries the attribute, or is
// defined in a region of its form (every function between TESSARY_TARGET_REGION and
// TESSARY_TARGET_REGION_END takes it). The AVX-512 forms may use every AVX2 instruction too.
#define TESSARY_AVX2_FEATURES "avx2,bmi,bmi2,popcnt,pclmul"
#define TESSARY_AVX512_FEATURES \
  "avx2,avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,pclmul"
#define TESSARY_AVX2_TARGET [[gnu::target(TESSARY_AVX2_FEATURES)]]
#define TESSARY_AVX512_TARGET [[gnu::target(TESSARY_AVX512_FEATURES)]]

#define TESSARY_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TESSARY_TARGET_REGION(features) \
  TESSARY_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define TESSARY_TARGET_REGION_END TESSARY_PRAGMA(clang attribute pop)
#else
#define TESSARY_TARGET_REGION(features) \
  TESSARY_PRAGMA(GCC push_options) TESSARY_PRAGMA(GCC target(features))
#define TESSARY_TARGET_REGION_END TESSARY_PRAGMA(GCC pop_options)
#endif
#endif

namespace tessary {

// The forms in order: each one's processors run every form before it.
enum class VectorForm { portable, avx2, avx512 };

// "portable", "avx2" or "avx512".
const char* vector_form_name(VectorForm form);

// The best form this build has and this processor runs (every instruction of its attribute,
// with the system saving the vector registers).
VectorForm best_vector_form();

// The form the loops take now: the best form, no better than the cap. Each loop asks once per
// call of its entry (a file read, decoded or checked, never per block), 14 instructions after the
// first call's detection: so nothing is cached beyond the detection, and a new cap holds from
// the next call on.
VectorForm vector_form();

// Caps the forms the whole process takes at `cap` (VectorForm::avx512 lifts the cap), so that a
// processor with AVX-512 runs the AVX2 and the portable forms as well. For tests, fuzz targets
// and benchmarks; never set while another thread reads, checks or decodes.
void set_vector_forms(VectorForm cap);

// Every form this build has and this processor runs, portable first.
std::vector<VectorForm> supported_vector_forms();

// A loop's forms, chosen in one place: the function of each form, null for a form this build
// lacks, which then takes the next form down.
template <class F>
class FormTable {
 public:
  constexpr FormTable(F portable, F avx2, F avx512)
      : forms_{portable, avx2 ? avx2 : portable,
               avx512 ? avx512
               : avx2 ? avx2
                      : portable} {}
  F of(VectorForm form) const { return forms_[static_cast<std::size_t>(form)]; }
  // The form the loop takes now (vector_form()).
  F chosen() const { return of(vector_form()); }

 private:
  std::array<F, 3> forms_;
};

// Whether the loops take their AVX-512 forms, or their AVX2 forms (true with AVX-512 as well:
// a loop without an AVX-512 form takes its AVX2 form there).
inline bool has_avx512() { return vector_form() == VectorForm::avx512; }
inline bool has_avx2() { return vector_form() >= VectorForm::avx2; }

}  // namespace tessary
