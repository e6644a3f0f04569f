// The issues of the records the preview shows, all of them: the report keeps only the first
// MAX_ISSUES of a file, so the preview's marks come from the checks run again over its own records.
#pragma once

#include <cstddef>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {

// Every issue of the header and of data records 2 to 1 + `records` of `table`, however many the
// table kept, as the checks of the whole file find them and in the same order: the header's as a
// whole, then record by record (the record's own before its fields'). Found by check_records over
// those records alone, keeping every issue.
std::vector<Issue> shown_issues(const Table& table, std::size_t records);

}  // namespace tessary
