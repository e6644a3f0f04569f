/*
 * Checks the issue-code table against itself and against the checks. Each code must be a unique
 * name of lowercase letters and underscores, with its own nonempty explanation that does not
 * contain the name. Each name must map back to its id. One crafted file must make check_records
 * raise every code with the table's severity.
 */
#include "tessary/issue_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tessary/checks.h"
#include "tessary/records.h"

namespace tessary {
namespace {

TEST(IssueCodes, EveryCodeHasItsOwnNameAndExplanation) {
  std::set<std::string_view> names;
  std::set<std::string_view> explanations;
  for (const IssueCodeInfo& info : ISSUE_CODES) {
    SCOPED_TRACE(info.code);
    EXPECT_TRUE(names.insert(info.code).second);
    EXPECT_EQ(info.code.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
    EXPECT_FALSE(info.explanation.empty());
    // An explanation that spelled out its own code would only repeat the name, so the name must
    // not appear in it.
    EXPECT_EQ(info.explanation.find(info.code), std::string_view::npos);
    EXPECT_TRUE(explanations.insert(info.explanation).second);
    EXPECT_EQ(issue_code(info.code), info.id);
  }
  // A name the table lacks, or no name at all, gives nullopt rather than some id.
  EXPECT_EQ(issue_code("column"), std::nullopt);
  EXPECT_EQ(issue_code(""), std::nullopt);
}

// A file that raises every code once: each with the table's severity, and no code the table
// lacks.
TEST(IssueCodes, TheChecksRaiseEveryCodeWithItsSeverity) {
  const std::string too_long(32768, 'x');
  const IssueLog log = check_records(Records::from({{"a", "a", ""},
                                                    {"0012", "1234567890123456", "=x"},
                                                    {" \x01", too_long, "b"},
                                                    {"0012", "1234567890123456", "=x"},
                                                    {"c"}}));
  std::set<std::string> raised;
  for (const Issue& issue : log.issues) {
    SCOPED_TRACE(issue.code);
    const std::optional<IssueCode> code = issue_code(issue.code);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(issue.severity, severity_name(info_of(*code).severity));
    raised.insert(issue.code);
  }
  // An unknown code already fails the assertion in the loop, so a count of distinct names equal to
  // the table size means every code was raised at least once.
  EXPECT_EQ(raised.size(), ISSUE_CODE_COUNT);
}

}  // namespace
}  // namespace tessary
