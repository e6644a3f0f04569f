#include "tessary/report.h"

#include <nlohmann/json.hpp>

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

std::string report_text(const Report& report) {
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  for (const auto& [severity, count] : report.issue_counts.entries()) counts[severity] = count;
  nlohmann::ordered_json issues = nlohmann::ordered_json::array();
  for (const Issue& issue : report.issues) {
    issues.push_back(nlohmann::ordered_json{{"severity", issue.severity},
                                            {"code", issue.code},
                                            {"record", issue.record},
                                            {"column", issue.column}});
  }
  nlohmann::ordered_json json;
  json["version"] = report.version;
  json["input_sha256"] = report.input_sha256;
  json["encoding"] = report.encoding;
  json["delimiter"] = std::string(1, report.delimiter);
  json["data_rows"] = report.data_rows;
  json["columns"] = report.columns;
  json["valid_structure"] = report.valid_structure;
  json["issue_counts"] = std::move(counts);
  json["issues"] = std::move(issues);
  json["issue_details_truncated"] = report.issue_details_truncated;
  if (report.exported) {
    const ExportSummary& summary = *report.exported;
    json["export"] =
        nlohmann::ordered_json{{"output_sha256", summary.output_sha256},
                               {"format", summary.format},
                               {"decimal_columns_count", summary.decimal_columns_count},
                               {"neutralize", summary.neutralize}};
  }
  return json.dump(2);
}

}  // namespace tessary
