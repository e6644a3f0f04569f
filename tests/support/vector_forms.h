// Running code under each vector form this processor has (tessary/internal/vector_forms.h), so
// that the tests and the fuzz targets hold every form of the hot loops to the same results.
#pragma once

#include <vector>

#include "tessary/internal/vector_forms.h"

namespace tessary::testing {

// Caps the vector forms while it lives, then lifts the cap.
class VectorFormCap {
 public:
  explicit VectorFormCap(VectorForm cap) { set_vector_forms(cap); }
  ~VectorFormCap() { set_vector_forms(VectorForm::avx512); }
  VectorFormCap(const VectorFormCap&) = delete;
  VectorFormCap& operator=(const VectorFormCap&) = delete;
};

// What `run()` returns under each form this processor has, portable first.
template <class Run>
auto in_each_vector_form(Run&& run) {
  std::vector<decltype(run())> outcomes;
  for (VectorForm form : supported_vector_forms()) {
    const VectorFormCap cap(form);
    outcomes.push_back(run());
  }
  return outcomes;
}

// Whether `run()` returns the same under every form this processor has.
template <class Run>
bool same_in_each_vector_form(Run&& run) {
  const auto outcomes = in_each_vector_form(run);
  for (const auto& outcome : outcomes)
    if (!(outcome == outcomes.front())) return false;
  return true;
}

}  // namespace tessary::testing
