#include "tessary/transform.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tessary/errors.h"

namespace tessary {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "1.234,56" → "1234.56": dots dropped, the comma made a decimal point; written into `buffer`.
std::string_view rewrite_pt(std::string_view field, std::string& buffer) {
  buffer.clear();
  for (char c : field) {
    if (c == '.') continue;
    buffer.push_back(c == ',' ? '.' : c);
  }
  return buffer;
}

// Header positions of `names`, ascending; throws when a name is not a header field.
std::vector<std::size_t> decimal_positions(const Records& rows,
                                           const std::vector<std::string>& names) {
  std::vector<std::size_t> positions;
  std::string missing;
  bool any_missing = false;
  const std::size_t header_fields = rows.empty() ? 0 : rows.field_count(0);
  for (const std::string& name : names) {
    std::size_t found = header_fields;
    for (std::size_t c = 0; c < header_fields; ++c) {
      if (rows[0][c] == name) {
        found = c;
        break;
      }
    }
    if (found == header_fields) {
      if (any_missing) missing += ", ";
      missing += name;
      any_missing = true;
    } else {
      positions.push_back(found);
    }
  }
  if (any_missing) throw value_error("Decimal column not found: " + missing);
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace

std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  // Byte order of UTF-8 is code point order, and std::string compares bytes as unsigned.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

bool is_pt_number(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < n && is_digit(text[i])) ++i;
  const std::size_t digits = i - digits_start;
  if (digits == 0) return false;
  if (i < n && text[i] == '.') {
    if (digits > 3) return false;
    while (i < n && text[i] == '.') {
      if (n - i < 4 || !is_digit(text[i + 1]) || !is_digit(text[i + 2]) || !is_digit(text[i + 3]))
        return false;
      i += 4;
    }
  }
  if (i < n && text[i] == ',') {
    const std::size_t decimals_start = ++i;
    while (i < n && is_digit(text[i])) ++i;
    if (i == decimals_start) return false;
  }
  return i == n;
}

void check_exportable(const Table& table) {
  if (!table.valid())
    throw value_error("Export blocked: fix structural errors in the source file.");
}

Records rewrite_pt_decimals(const Records& rows, const std::vector<std::string>& decimal_columns) {
  const std::vector<std::size_t> positions =
      decimal_positions(rows, distinct_names(decimal_columns));
  if (positions.empty()) return rows;

  // A rewritten text is never longer than the field, which holds a "." or a "," and two digits:
  // the room below is in proportion to the input, and only the part used is ever touched.
  std::size_t text_bytes = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) text_bytes += rows.record_text(r).size();
  FieldReplacements replacements(std::min((rows.size() - 1) * positions.size(), text_bytes / 3 + 1),
                                 text_bytes);
  std::string buffer;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::size_t first = rows.first_field(r);
    const Records::Record record = rows[r];
    for (std::size_t position : positions) {
      if (position >= record.size()) break;
      const std::string_view field = record[position];
      if (field.empty()) continue;
      if (!is_pt_number(field))
        throw value_error("Ambiguous/invalid PT decimal in record " + std::to_string(r + 1) +
                          ", column " + std::to_string(position + 1) + "; no output created.");
      // Plain digits ("12", "007") come out as they are and stay shared.
      if (field.find_first_of(".,") != std::string_view::npos)
        replacements.add(static_cast<std::uint32_t>(first + position), rewrite_pt(field, buffer));
    }
  }
  return rows.with_replacements(std::move(replacements));
}

Records transform(const Table& table, const std::vector<std::string>& decimal_columns) {
  check_exportable(table);
  return rewrite_pt_decimals(table.rows, decimal_columns);
}

}  // namespace tessary
