// What the window says about the issues of an analysed table, in plain words: no widgets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {

// A plain-language explanation of `issue`, for example "leading zero: a spreadsheet drops it".
// A column_count issue names the record's and the header's field counts from `table`.
std::string issue_explanation(const Issue& issue, const Table& table);

// What the issues list shows: every issue, or those of one severity or one code.
struct IssueKind {
  enum By { ALL, SEVERITY, CODE };
  By by = ALL;
  std::string value;                    // the severity or the code
  std::optional<std::uint32_t> column;  // with a code: only its issues in this column
};

// The line under the issues list of `listed`, the kept ones of `all`, when more issues of the kind
// shown were counted than kept, or (where the whole file's count of that kind is not known) when
// more issues of any kind were: then it says so. `counted` is the whole file's count of the kind,
// where known. Empty when nothing is left out.
std::string uncounted_line(const Counts& all, const std::vector<Issue>& listed,
                           const IssueKind& kind = {},
                           std::optional<std::uint64_t> counted = std::nullopt);

// Where an issue is in the preview, which shows the header's columns and records 2 to
// 1 + `shown_records`: a cell, a whole row, a whole column (header fields), or nowhere (then
// `note` says why).
struct PreviewSpot {
  int row = -1;     // preview row, -1 for none (the header, or beyond the preview)
  int column = -1;  // preview column, -1 for the whole row
  std::string note;
};
PreviewSpot preview_spot(const Issue& issue, std::size_t header_fields, std::size_t shown_records);

}  // namespace tessary
