#include "tessary/internal/vector_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <vector>

#include "support/vector_forms.h"

#if TESSARY_AVX2
#include <cpuid.h>
#endif

namespace tessary {
namespace {

// The best form by the processor's own identification, read here bit by bit, capped as the
// build is: the choice the loops make must be this one, on every processor the tests run on
// (CI runs them on emulated processors with and without AVX2 as well).
VectorForm form_by_cpuid() {
#if TESSARY_AVX2
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return VectorForm::portable;
  __get_cpuid(1, &a, &b, &c, &d);
  const bool pclmul = (c >> 1 & 1) != 0, popcnt = (c >> 23 & 1) != 0;
  const bool os_saves = (c >> 27 & 1) != 0 && (c >> 28 & 1) != 0;  // OSXSAVE and AVX
  std::uint32_t saved = 0;                                         // XCR0: the registers saved
  if (os_saves) {
    std::uint32_t high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
  }
  __get_cpuid_count(7, 0, &a, &b, &c, &d);
  const bool bmi = (b >> 3 & 1) != 0, avx2 = (b >> 5 & 1) != 0, bmi2 = (b >> 8 & 1) != 0;
  const bool avx512 = (b >> 16 & 1) != 0 && (b >> 30 & 1) != 0 && (c >> 1 & 1) != 0 &&
                      (c >> 6 & 1) != 0;  // F, BW, VBMI, VBMI2
  if (!(avx2 && bmi && bmi2 && popcnt && pclmul && (saved & 0x6) == 0x6))
    return VectorForm::portable;
  if (TESSARY_AVX512 && avx512 && (saved & 0xE6) == 0xE6) return VectorForm::avx512;
  return VectorForm::avx2;
#else
  return VectorForm::portable;
#endif
}

TEST(VectorForms, BestFormIsTheOneTheProcessorHas) {
  std::cout << "vector form chosen: " << vector_form_name(best_vector_form()) << "\n";
  EXPECT_EQ(vector_form_name(best_vector_form()), vector_form_name(form_by_cpuid()));
  EXPECT_EQ(vector_form(), best_vector_form());
}

TEST(VectorForms, CapHoldsForTheProcessUntilLifted) {
  const std::vector<VectorForm> forms = supported_vector_forms();
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.front(), VectorForm::portable);
  EXPECT_EQ(forms.back(), best_vector_form());
  for (VectorForm form : forms) {
    SCOPED_TRACE(vector_form_name(form));
    {
      const testing::VectorFormCap cap(form);
      EXPECT_EQ(vector_form(), form);
      EXPECT_EQ(has_avx2(), form >= VectorForm::avx2);
      EXPECT_EQ(has_avx512(), form == VectorForm::avx512);
    }
    EXPECT_EQ(vector_form(), best_vector_form());
  }
}

TEST(VectorForms, InEachFormRunsEveryFormInTurn) {
  const std::vector<VectorForm> seen = testing::in_each_vector_form([] { return vector_form(); });
  EXPECT_EQ(seen, supported_vector_forms());
}

}  // namespace
}  // namespace tessary
