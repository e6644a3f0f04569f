// Plain references that the tests, the fuzz targets and the benchmarks hold the program against:
// UTF-8 validation and decoding, the content checks' whitespace class, the reading rules and the
// content checks. Each is written character by character for clarity rather than speed and uses
// nothing of the library beyond its limits and its Issue record; a change to the reading rules or
// the checks is made here as well as in the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/constants.h"
#include "tessary/table.h"

namespace tessary::reference {

using Rows = std::vector<std::vector<std::string>>;

inline constexpr std::string_view MALFORMED =
    "Malformed CSV or oversized field; check quotes and delimiter.";
inline constexpr std::string_view RECORDS_LIMIT = "Prototype limit: 100 000 data records.";
inline constexpr std::string_view COLUMNS_LIMIT = "Prototype limit: 256 columns.";

// Whether `s` is well-formed UTF-8: the length taken from the lead byte's bit pattern, the value
// decoded, then non-shortest forms, surrogates and values past U+10FFFF refused.
inline bool well_formed_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t >> 6) != 0x2) return false;
      c = c << 6 | (t & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

// The code points of well-formed UTF-8 text.
inline std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// The whitespace of the content checks, as listed.
inline bool is_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

struct ReadOutcome {
  std::string_view message;  // empty when `rows` holds the records
  Rows rows;
};

// The reading rules, one character at a time, with the record and column limits: every record
// in order, a blank line being a record with no fields, or the message of the first violation.
inline ReadOutcome read(std::string_view text, char delimiter) {
  auto line_break = [](char c) { return c == '\r' || c == '\n'; };
  ReadOutcome out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::vector<std::string> row;
    if (!line_break(text[i])) {
      for (;;) {
        std::string field;
        if (i < n && text[i] == '"') {
          ++i;
          for (;;) {
            if (i == n) return {MALFORMED, {}};
            if (text[i] == '"') {
              if (i + 1 < n && text[i + 1] == '"') {
                field += '"';
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            field += text[i++];
          }
          if (i < n && text[i] != delimiter && !line_break(text[i])) return {MALFORMED, {}};
        } else {
          while (i < n && text[i] != delimiter && !line_break(text[i])) field += text[i++];
        }
        if (code_points(field).size() > MAX_FIELD_CODE_POINTS) return {MALFORMED, {}};
        row.push_back(std::move(field));
        if (i < n && text[i] == delimiter) {
          ++i;
          continue;
        }
        break;
      }
    }
    // CR LF, a lone CR or a lone LF.
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n && text[i] == '\n') {
      ++i;
    }
    if (out.rows.size() == MAX_ROWS + 1) return {RECORDS_LIMIT, {}};
    if (row.size() > MAX_COLUMNS) return {COLUMNS_LIMIT, {}};
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The content checks in their order, every issue kept. Whether the header has duplicate names
// needs full case folding, which the reference leaves to its caller: `duplicate_header` says it.
inline std::vector<Issue> check(const Rows& rows, bool duplicate_header) {
  auto issue = [](std::string_view severity, std::string_view code, std::size_t record,
                  std::size_t column = 0) {
    return Issue{std::string(severity), std::string(code), static_cast<std::uint32_t>(record),
                 static_cast<std::uint32_t>(column)};
  };
  auto digits = [](const std::u32string& s) {
    for (char32_t c : s)
      if (c < U'0' || c > U'9') return false;
    return !s.empty();
  };
  std::vector<Issue> issues;
  for (const std::string& field : rows[0]) {
    bool blank = true;
    for (char32_t c : code_points(field)) blank = blank && is_whitespace(c);
    if (blank) {
      issues.push_back(issue("error", "empty_header", 1));
      break;
    }
  }
  if (duplicate_header) issues.push_back(issue("error", "duplicate_header", 1));
  std::set<std::vector<std::string>> seen;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t record = r + 1;
    if (rows[r].size() != rows[0].size()) issues.push_back(issue("error", "column_count", record));
    if (r > 0 && !seen.insert(rows[r]).second)
      issues.push_back(issue("warning", "duplicate_record", record));
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::size_t column = c + 1;
      const std::u32string s = code_points(rows[r][c]);
      bool control = false;
      std::size_t units = 0;
      for (char32_t ch : s) {
        control = control || ch <= 0x08 || ch == 0x0B || ch == 0x0C || (ch >= 0x0E && ch <= 0x1F) ||
                  (ch >= 0xD800 && ch <= 0xDFFF) || ch == 0xFFFE || ch == 0xFFFF;
        units += ch > 0xFFFF ? 2 : 1;
      }
      if (control) issues.push_back(issue("error", "control_character", record, column));
      if (units > 32767) issues.push_back(issue("error", "excel_cell_too_long", record, column));
      if (!s.empty() && (is_whitespace(s.front()) || is_whitespace(s.back())))
        issues.push_back(issue("warning", "surrounding_whitespace", record, column));
      const std::size_t first = s.find_first_not_of(U" \t\r\n");
      if (first != std::u32string::npos &&
          std::u32string_view(U"=+-@").find(s[first]) != std::u32string_view::npos)
        issues.push_back(issue("warning", "formula_like", record, column));
      if (r == 0) continue;
      if (digits(s) && s.size() >= 2 && s[0] == U'0')
        issues.push_back(issue("warning", "leading_zero", record, column));
      if (digits(s) && s.size() >= 16)
        issues.push_back(issue("warning", "long_identifier", record, column));
    }
  }
  return issues;
}

}  // namespace tessary::reference
