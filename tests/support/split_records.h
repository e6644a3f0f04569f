// Records from a fuzzer's bytes: records split at 0x1E and fields at 0x1F.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

// The records of `text`, split at 0x1E, each record's fields split at 0x1F. A record with nothing
// in it has no fields, as a blank line reads; there is always at least one record.
inline std::vector<std::vector<std::string>> split_records(std::string_view text) {
  std::vector<std::vector<std::string>> rows(1);
  bool started = false;
  for (char c : text) {
    if (c == '\x1E') {
      rows.emplace_back();
      started = false;
      continue;
    }
    if (!started) rows.back().emplace_back();
    started = true;
    if (c == '\x1F')
      rows.back().emplace_back();
    else
      rows.back().back() += c;
  }
  return rows;
}

}  // namespace tessary::testing
