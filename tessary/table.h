// Table: everything known about one analysed input file, and its diagnostic report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessary/records.h"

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

 private:
  std::vector<std::pair<std::string, std::uint64_t>> entries_;
};

// The issues of one inspection: every issue is counted, the first MAX_ISSUES are kept.
struct IssueLog {
  std::vector<Issue> issues;
  Counts counts;
  void issue(std::string_view severity, std::string_view code, std::uint32_t record,
             std::uint32_t column = 0);
};

struct Table {
  std::filesystem::path source;  // absolute, links and dot components resolved
  std::string digest;            // SHA-256 of the raw bytes, lower-case hex
  std::string encoding;          // one of ENCODINGS
  char delimiter = ',';          // the character used, also when it was detected
  Records rows;                  // the header first; never empty
  std::vector<Issue> issues;     // the first MAX_ISSUES found, in order
  Counts counts;                 // all issues found, per severity

  bool valid() const { return counts[SEVERITY_ERROR] == 0; }
  // The diagnostic report, built afresh: no cell value or header name is ever part of it.
  nlohmann::ordered_json report() const;
};

// The report as text: two-space indentation, no final line break.
std::string report_text(const nlohmann::ordered_json& report);

}  // namespace tessary
