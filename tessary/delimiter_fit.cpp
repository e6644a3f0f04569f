/*
 * Lists the delimiters under which a leading sample of the text parses as a consistent table. The
 * sample is cut at the last line break when truncated, then read with read_csv once per named
 * delimiter.
 */
#include "tessary/delimiter_fit.h"

#include <cstddef>
#include <optional>

#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/errors.h"
#include "tessary/sniff.h"

namespace tessary {
namespace {

bool consistent_table(std::string_view sample, char delimiter) {
  Bytes text(sample.size());
  text.append(sample);
  std::optional<Records> rows;
  try {
    rows.emplace(read_csv(std::move(text), delimiter));
  } catch (const value_error&) {
    return false;  // unbalanced quotes, or beyond a limit: not a table under this delimiter
  }
  std::size_t fields = 0;
  std::size_t records = 0;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    const std::size_t count = rows->field_count(r);
    if (count == 0) continue;
    // The first non-empty record fixes the expected field count; empty records are skipped, so
    // counts 3, 0, 3 pass while 3, 2 fail.
    if (records++ == 0) fields = count;
    if (count != fields) return false;
  }
  // At least two non-empty records of at least two fields each are required.
  return records >= 2 && fields >= 2;
}

}  // namespace

std::vector<std::string_view> consistent_delimiters(std::string_view text) {
  std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  // A truncated sample drops its partial last line so the cut record cannot break the count;
  // without any line break the sample becomes empty.
  if (sample.size() < text.size()) {
    const std::size_t last_break = sample.find_last_of("\r\n");
    sample = last_break == std::string_view::npos ? std::string_view()
                                                  : sample.substr(0, last_break + 1);
  }
  std::vector<std::string_view> names;
  for (const auto& [name, character] : DELIMITERS)
    if (character != '\0' && consistent_table(sample, character)) names.push_back(name);
  return names;
}

}  // namespace tessary
