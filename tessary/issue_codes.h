// The issue codes: each code's name in the report, its severity and the explanation the window
// shows, in one table that the checks, the report, the window and the tests all read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tessary/report.h"

namespace tessary {

// In the order the checks raise them for one record.
enum class IssueCode : std::uint8_t {
  empty_header,
  duplicate_header,
  column_count,
  duplicate_record,
  control_character,
  excel_cell_too_long,
  surrounding_whitespace,
  formula_like,
  leading_zero,
  long_identifier,
};

enum class Severity : std::uint8_t { error, warning };

struct IssueCodeInfo {
  IssueCode id;
  std::string_view code;  // as the report writes it
  Severity severity;
  // In plain words, for the window. The window names the two field counts of a column_count
  // issue in its place.
  std::string_view explanation;
};

// One row per code, in the order of IssueCode.
inline constexpr std::array<IssueCodeInfo, 10> ISSUE_CODES{{
    {IssueCode::empty_header, "empty_header", Severity::error,
     "empty heading: a header field is blank"},
    {IssueCode::duplicate_header, "duplicate_header", Severity::error,
     "repeated heading: two header fields are the same"},
    {IssueCode::column_count, "column_count", Severity::error,
     "field count: the record's differs from the header's"},
    {IssueCode::duplicate_record, "duplicate_record", Severity::warning,
     "repeated record: the same fields as an earlier record"},
    {IssueCode::control_character, "control_character", Severity::error,
     "control character: a workbook cannot hold it"},
    {IssueCode::excel_cell_too_long, "excel_cell_too_long", Severity::error,
     "too long: a spreadsheet cell holds at most 32767 characters"},
    {IssueCode::surrounding_whitespace, "surrounding_whitespace", Severity::warning,
     "space at the start or end: a spreadsheet may trim it"},
    {IssueCode::formula_like, "formula_like", Severity::warning,
     "formula-like: a spreadsheet may run it"},
    {IssueCode::leading_zero, "leading_zero", Severity::warning,
     "leading zero: a spreadsheet drops it"},
    {IssueCode::long_identifier, "long_identifier", Severity::warning,
     "long number: a spreadsheet rounds it beyond 15 digits"},
}};

inline constexpr std::size_t ISSUE_CODE_COUNT = ISSUE_CODES.size();

constexpr bool rows_in_code_order() {
  for (std::size_t i = 0; i < ISSUE_CODE_COUNT; ++i)
    if (static_cast<std::size_t>(ISSUE_CODES[i].id) != i) return false;
  return true;
}
static_assert(rows_in_code_order(), "ISSUE_CODES is indexed by IssueCode");

constexpr const IssueCodeInfo& info_of(IssueCode code) {
  return ISSUE_CODES[static_cast<std::size_t>(code)];
}

constexpr std::string_view severity_name(Severity severity) {
  return severity == Severity::error ? SEVERITY_ERROR : SEVERITY_WARNING;
}

// The code named `code` in a report, or nothing for a name that is no code.
constexpr std::optional<IssueCode> issue_code(std::string_view code) {
  for (const IssueCodeInfo& info : ISSUE_CODES)
    if (info.code == code) return info.id;
  return std::nullopt;
}

}  // namespace tessary
