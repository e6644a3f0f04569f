// The reports the tests make, kept for the report's schema to be held against them: each one a
// file in the folder TESSARY_KEPT_REPORTS, named after the test that made it. CTest empties the
// folder before the tests that keep reports and validates what they kept after them
// (tests/report_schema.py).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// The window's tests (Qt Test) name their reports themselves, without GoogleTest.
#ifndef TESSARY_KEPT_REPORTS_WITHOUT_GTEST
#include <gtest/gtest.h>
#endif

namespace tessary::testing {

// Keeps `text`, the report made by the test named `test`.
inline void keep_report_of(std::string test, std::string_view text) {
#ifdef TESSARY_KEPT_REPORTS
  static int kept = 0;
  std::replace(test.begin(), test.end(), '/', '_');
  const std::filesystem::path folder = TESSARY_KEPT_REPORTS;
  std::filesystem::create_directories(folder);
  const std::filesystem::path file =
      folder / (test + "-" + std::to_string(::getpid()) + "-" + std::to_string(++kept) + ".json");
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
#else
  static_cast<void>(test);
  static_cast<void>(text);
#endif
}

#ifndef TESSARY_KEPT_REPORTS_WITHOUT_GTEST
// Keeps `text`, made by the running GoogleTest test.
inline void keep_report(std::string_view text) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  keep_report_of(test == nullptr ? std::string("outside-tests")
                                 : std::string(test->test_suite_name()) + "." + test->name(),
                 text);
}
#endif

}  // namespace tessary::testing
