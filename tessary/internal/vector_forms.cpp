/*
 * Detects once which vector form the processor runs and combines it with a process-wide cap.
 * best_vector_form keeps detect's answer in a function-local static, vector_form takes the lower
 * of that and the cap, and set_vector_forms moves the cap.
 */
#include "tessary/internal/vector_forms.h"

#include <algorithm>
#include <atomic>

namespace tessary {

namespace {

VectorForm detect() {
#if TESSARY_AVX2
  __builtin_cpu_init();  // may run before the constructors that would have done it
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                    __builtin_cpu_supports("pclmul");
  // Without every AVX2 feature the form is portable, and AVX-512 is not even tested.
  if (!avx2) return VectorForm::portable;
#if TESSARY_AVX512
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2"))
    return VectorForm::avx512;
#endif
  return VectorForm::avx2;
#else
  return VectorForm::portable;
#endif
}

// Starts at the highest form, so by default nothing is capped.
std::atomic<VectorForm> cap{VectorForm::avx512};

}  // namespace

const char* vector_form_name(VectorForm form) {
  switch (form) {
    case VectorForm::portable:
      return "portable";
    case VectorForm::avx2:
      return "avx2";
    case VectorForm::avx512:
      return "avx512";
  }
  return "?";
}

VectorForm best_vector_form() {
  static const VectorForm best = detect();
  return best;
}

VectorForm vector_form() {
  // std::min goes by enum order: a best form of avx2 under a cap of avx512 gives avx2.
  return std::min(best_vector_form(), cap.load(std::memory_order_relaxed));
}

void set_vector_forms(VectorForm form) { cap.store(form, std::memory_order_relaxed); }

std::vector<VectorForm> supported_vector_forms() {
  std::vector<VectorForm> forms;
  for (VectorForm form : {VectorForm::portable, VectorForm::avx2, VectorForm::avx512})
    if (form <= best_vector_form()) forms.push_back(form);
  return forms;
}

}  // namespace tessary
