/*
 * Keeps the issues found while a table is inspected and builds its diagnostic report.
 * IssueLog::issue counts each issue by severity and, when its code is known, by code and column in
 * IssueTally, but stores only the first MAX_ISSUES. Table::report copies these counts and stored
 * issues into a Report.
 */
#include "tessary/table.h"

#include <algorithm>
#include <optional>

#include "tessary/constants.h"

namespace tessary {

void IssueLog::issue(std::string_view severity, std::string_view code, std::uint32_t record,
                     std::uint32_t column) {
  counts.add(severity);
  // A code that issue_code does not know still counts by severity but gets no place in the tally.
  if (std::optional<IssueCode> id = issue_code(code)) tally.add(*id, column);
  if (issues.size() < MAX_ISSUES)
    issues.push_back(Issue{std::string(severity), std::string(code), record, column});
}

std::uint64_t IssueTally::count(IssueCode code) const {
  std::uint64_t sum = 0;
  for (std::uint64_t n : per_column_[static_cast<std::size_t>(code)]) sum += n;
  return sum;
}

std::uint64_t IssueTally::count(IssueCode code, std::uint32_t column) const {
  const std::vector<std::uint64_t>& columns = per_column_[static_cast<std::size_t>(code)];
  return column < columns.size() ? columns[column] : 0;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> IssueTally::columns(IssueCode code) const {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> found;
  const std::vector<std::uint64_t>& columns = per_column_[static_cast<std::size_t>(code)];
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] != 0) found.emplace_back(static_cast<std::uint32_t>(c), columns[c]);
  // The stable sort keeps the loop's ascending column order among equal counts, so ties come out
  // by column number.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return found;
}

Report Table::report() const {
  Report report;
  report.version = VERSION;
  report.input_sha256 = digest;
  report.encoding = encoding;
  report.delimiter = delimiter;
  // The first record is the header, so 5 records give 4 data rows.
  report.data_rows = rows.empty() ? 0 : rows.size() - 1;
  report.columns = rows.empty() ? 0 : rows.field_count(0);
  report.valid_structure = valid();
  report.issue_counts = counts;
  report.issues = issues;
  report.issue_details_truncated = counts.total() > issues.size();
  return report;
}

}  // namespace tessary
