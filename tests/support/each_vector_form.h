// Test suites run once per vector form this processor has: a suite's fixture is EachVectorForm
// (under its own name, `using Suite = tessary::testing::EachVectorForm;`), its tests TEST_P, and
// TESSARY_IN_EACH_VECTOR_FORM(Suite) instantiates them as Suite/Forms.Test/portable, .../avx2,
// .../avx512. A bug in one form then fails that form's tests on every machine that has it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/vector_forms.h"

namespace tessary {

// For the test names and messages of gtest.
inline void PrintTo(VectorForm form, std::ostream* out) { *out << vector_form_name(form); }

namespace testing {

class EachVectorForm : public ::testing::TestWithParam<VectorForm> {
 protected:
  void SetUp() override { set_vector_forms(GetParam()); }
  void TearDown() override { set_vector_forms(VectorForm::avx512); }
};

inline std::string vector_form_test_name(const ::testing::TestParamInfo<VectorForm>& info) {
  return vector_form_name(info.param);
}

}  // namespace testing
}  // namespace tessary

#define TESSARY_IN_EACH_VECTOR_FORM(Suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(Forms, Suite, ::testing::ValuesIn(::tessary::supported_vector_forms()), \
                           ::tessary::testing::vector_form_test_name)
