// Table: everything known about one analysed input file, and its diagnostic report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/records.h"
#include "tessary/report.h"

namespace tessary {

// The issues of one inspection: every issue is counted, the first MAX_ISSUES are kept.
struct IssueLog {
  std::vector<Issue> issues;
  Counts counts;
  void issue(std::string_view severity, std::string_view code, std::uint32_t record,
             std::uint32_t column = 0);
};

struct Table {
  std::filesystem::path source;  // absolute, links and dot components resolved; empty for stdin
  std::string digest;            // SHA-256 of the raw bytes, lower-case hex
  std::string encoding;          // one of ENCODINGS
  char delimiter = ',';          // the character used, also when it was detected
  Records rows;                  // the header first; never empty
  std::vector<Issue> issues;     // the first MAX_ISSUES found, in order
  Counts counts;                 // all issues found, per severity

  bool valid() const { return counts[SEVERITY_ERROR] == 0; }
  // The diagnostic report, built afresh: no cell value or header name is ever part of it.
  Report report() const;
};

}  // namespace tessary
