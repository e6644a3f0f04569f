// The reports the tests make, kept for the report's schema to be held against them: each one a
// file in the folder TESSARY_KEPT_REPORTS, named after the test that made it. CTest empties the
// folder before the tests that keep reports and validates what they kept after them
// (tests/report_schema.py).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessary::testing {

inline void keep_report(std::string_view text) {
#ifdef TESSARY_KEPT_REPORTS
  static int kept = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? std::string("outside-tests")
                                     : std::string(test->test_suite_name()) + "." + test->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path folder = TESSARY_KEPT_REPORTS;
  std::filesystem::create_directories(folder);
  const std::filesystem::path file =
      folder / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++kept) + ".json");
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
#else
  static_cast<void>(text);
#endif
}

}  // namespace tessary::testing
