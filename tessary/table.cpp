#include "tessary/table.h"

#include "tessary/constants.h"

namespace tessary {

void IssueLog::issue(std::string_view severity, std::string_view code, std::uint32_t record,
                     std::uint32_t column) {
  counts.add(severity);
  if (issues.size() < MAX_ISSUES)
    issues.push_back(Issue{std::string(severity), std::string(code), record, column});
}

Report Table::report() const {
  Report report;
  report.version = VERSION;
  report.input_sha256 = digest;
  report.encoding = encoding;
  report.delimiter = delimiter;
  report.data_rows = rows.empty() ? 0 : rows.size() - 1;
  report.columns = rows.empty() ? 0 : rows.field_count(0);
  report.valid_structure = valid();
  report.issue_counts = counts;
  report.issues = issues;
  report.issue_details_truncated = counts.total() > issues.size();
  return report;
}

}  // namespace tessary
