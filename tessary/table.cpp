#include "tessary/table.h"

#include "tessary/constants.h"

namespace tessary {

std::uint64_t Counts::operator[](std::string_view severity) const {
  for (const auto& [key, count] : entries_)
    if (key == severity) return count;
  return 0;
}

void Counts::add(std::string_view severity, std::uint64_t count) {
  for (auto& [key, total] : entries_) {
    if (key == severity) {
      total += count;
      return;
    }
  }
  entries_.emplace_back(severity, count);
}

std::uint64_t Counts::total() const {
  std::uint64_t sum = 0;
  for (const auto& entry : entries_) sum += entry.second;
  return sum;
}

void IssueLog::issue(std::string_view severity, std::string_view code, std::uint32_t record,
                     std::uint32_t column) {
  counts.add(severity);
  if (issues.size() < MAX_ISSUES)
    issues.push_back(Issue{std::string(severity), std::string(code), record, column});
}

nlohmann::ordered_json Table::report() const {
  nlohmann::ordered_json counts_json = nlohmann::ordered_json::object();
  for (const auto& [severity, count] : counts.entries()) counts_json[severity] = count;
  nlohmann::ordered_json issues_json = nlohmann::ordered_json::array();
  for (const Issue& issue : issues) {
    issues_json.push_back(nlohmann::ordered_json{{"severity", issue.severity},
                                                 {"code", issue.code},
                                                 {"record", issue.record},
                                                 {"column", issue.column}});
  }
  nlohmann::ordered_json report;
  report["version"] = VERSION;
  report["input_sha256"] = digest;
  report["encoding"] = encoding;
  report["delimiter"] = std::string(1, delimiter);
  report["data_rows"] = rows.empty() ? 0 : rows.size() - 1;
  report["columns"] = rows.empty() ? 0 : rows.field_count(0);
  report["valid_structure"] = valid();
  report["issue_counts"] = std::move(counts_json);
  report["issues"] = std::move(issues_json);
  report["issue_details_truncated"] = counts.total() > issues.size();
  return report;
}

std::string report_text(const nlohmann::ordered_json& report) { return report.dump(2); }

}  // namespace tessary
