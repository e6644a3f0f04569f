// Table: everything known about one analysed input file, and its diagnostic report.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/issue_codes.h"
#include "tessary/records.h"
#include "tessary/report.h"

namespace tessary {

// How many issues of each code the whole file holds, and in which columns: the overview the
// window shows beside the kept issues. Never part of the report.
class IssueTally {
 public:
  void add(IssueCode code, std::uint32_t column) {
    std::vector<std::uint64_t>& columns = per_column_[static_cast<std::size_t>(code)];
    if (column >= columns.size()) [[unlikely]]
      columns.resize(column + 1);
    ++columns[column];
  }
  std::uint64_t count(IssueCode code) const;
  // The issues of `code` in column `column` (0: the whole record, or the header as a whole).
  std::uint64_t count(IssueCode code, std::uint32_t column) const;
  // For `code`, the columns it falls in (0 among them for the whole record) with their counts,
  // most affected first, equal counts by column number.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> columns(IssueCode code) const;
  friend bool operator==(const IssueTally&, const IssueTally&) = default;

 private:
  std::array<std::vector<std::uint64_t>, ISSUE_CODE_COUNT> per_column_;
};

// The issues of one inspection: every issue is counted, the first MAX_ISSUES are kept.
struct IssueLog {
  std::vector<Issue> issues;
  Counts counts;
  IssueTally tally;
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
  IssueTally tally;              // all issues found, per code and column

  bool valid() const { return counts[SEVERITY_ERROR] == 0; }
  // The diagnostic report, built afresh: no cell value or header name is ever part of it.
  Report report() const;
};

}  // namespace tessary
