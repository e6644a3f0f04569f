// The diagnostic report and the export summary as plain values, and the report's JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary {

inline constexpr std::string_view SEVERITY_ERROR = "error";
inline constexpr std::string_view SEVERITY_WARNING = "warning";

struct Issue {
  std::string severity;
  std::string code;
  std::uint32_t record;  // 1-based, the header being record 1
  std::uint32_t column;  // 1-based, 0 for the whole record or the header as a whole
  friend bool operator==(const Issue&, const Issue&) = default;
};

// Issue counts per severity; keys stay in the order of their first count.
class Counts {
 public:
  // The count for `severity`, 0 when absent (nothing is added).
  std::uint64_t operator[](std::string_view severity) const;
  void add(std::string_view severity, std::uint64_t count = 1);
  std::uint64_t total() const;
  const std::vector<std::pair<std::string, std::uint64_t>>& entries() const { return entries_; }
  friend bool operator==(const Counts&, const Counts&) = default;

 private:
  std::vector<std::pair<std::string, std::uint64_t>> entries_;
};

// What one export wrote.
struct ExportSummary {
  std::string output_sha256;  // of the bytes written, lower-case hex
  std::string format;         // "xlsx" or "csv"
  std::uint64_t decimal_columns_count = 0;
  bool neutralize = false;  // always false for "xlsx"
  friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

// The diagnostic report: its members in the order of the text's keys. It never holds a cell value
// or a header name.
struct Report {
  std::string version;
  std::string input_sha256;
  std::string encoding;
  char delimiter = ',';
  std::uint64_t data_rows = 0;
  std::uint64_t columns = 0;
  bool valid_structure = true;
  Counts issue_counts;
  std::vector<Issue> issues;
  bool issue_details_truncated = false;
  std::optional<ExportSummary> exported;  // written last, under "export", when present
};

// The report as JSON text: two-space indentation, LF line ends, no final line break.
std::string report_text(const Report& report);

}  // namespace tessary
