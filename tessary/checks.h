// Content checks: structural errors, and values a spreadsheet program could alter.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tessary/constants.h"
#include "tessary/issue_codes.h"
#include "tessary/records.h"
#include "tessary/table.h"

namespace tessary {

// True when `text` is not empty and, after its leading spaces, tabs, CRs and LFs (these four
// only), begins with '=', '+', '-' or '@'. A text of nothing but those four is not formula-like.
// Inline, for the CSV writer's loop over every field.
inline bool formula_like(std::string_view text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

// Runs every content check over `rows` (the header first, as record 1) and returns the issues
// found: all counted, the first MAX_ISSUES kept, in this order. For the header as a whole,
// `empty_header` then `duplicate_header` (fields compared without surrounding whitespace, under
// full case folding, not normalised). Then record by record: `column_count` when its field count
// differs from the header's; for data records, `duplicate_record` when an earlier data record has
// the same fields; then field by field, all of the record's fields, `control_character`,
// `excel_cell_too_long`, `surrounding_whitespace`, `formula_like` and, for data records only,
// `leading_zero` and `long_identifier`. `empty_header`, `duplicate_header`, `column_count`,
// `control_character` and `excel_cell_too_long` are errors, the others warnings. Reads the
// original texts: `rows` must have no replacements. Empty `rows` give no issue.
// Duplicate records are found with a hash keyed by a random seed drawn for each call.
IssueLog check_records(const Records& rows);
// The same with the hash keyed by `seed` (the issues found never depend on it), keeping the first
// `kept` issues instead of MAX_ISSUES.
IssueLog check_records(const Records& rows, std::uint64_t seed, std::size_t kept = MAX_ISSUES);

// The header fields (from 0) that a header issue concerns, by the rule check_records follows: the
// blank ones for `empty_header`, those equal to another for `duplicate_header`, in order; none for
// any other code, or when `rows` is empty.
std::vector<std::size_t> header_issue_columns(const Records& rows, IssueCode code);

}  // namespace tessary
