// The issues of the records the preview shows, all of them: the report keeps only the first
// MAX_ISSUES of a file, so the preview's marks come from the checks run again over its own records.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {

// Every issue of the header and of data records 2 to 1 + `records` of `table`, however many the
// table kept, as the checks of the whole file find them and in the same order: the header's as a
// whole, then record by record (the record's own before its fields'). Found by check_records over
// those records alone, keeping every issue.
std::vector<Issue> shown_issues(const Table& table, std::size_t records);

// The header fields (from 0) that a header issue concerns: the blank ones for "empty_header",
// those equal to another (without surrounding whitespace, under case folding) for
// "duplicate_header"; none for any other code.
std::vector<std::size_t> headings_concerned(const Records& rows, std::string_view code);

}  // namespace tessary
