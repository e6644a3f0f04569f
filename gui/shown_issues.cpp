#include "gui/shown_issues.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary {

std::vector<Issue> shown_issues(const Table& table, std::size_t records) {
  const Records& rows = table.rows;
  // The header and the shown records alone: their issues are the ones the whole file's checks
  // find in them (a record's repeat is always of an earlier record), all of them kept.
  const std::size_t count = std::min(rows.size(), records + 1);
  std::vector<std::vector<std::string>> shown(count);
  for (std::size_t r = 0; r < count; ++r)
    for (std::string_view field : rows[r]) shown[r].emplace_back(field);
  constexpr std::uint64_t SEED = 1;  // the issues found never depend on it
  return check_records(Records::from(shown), SEED, std::numeric_limits<std::size_t>::max()).issues;
}

}  // namespace tessary
