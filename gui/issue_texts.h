// What the window says about the issues of an analysed table, in plain words: no widgets here.
#pragma once

#include <cstddef>
#include <string>

#include "tessary/tessary.h"

namespace tessary {

// A plain-language explanation of `issue`, for example "leading zero: a spreadsheet drops it".
// A column_count issue names the record's and the header's field counts from `table`.
std::string issue_explanation(const Issue& issue, const Table& table);

// The line under the issues list when more issues were counted than kept; empty otherwise.
std::string uncounted_line(const Table& table);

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
