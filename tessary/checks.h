// Content checks: structural errors, and values a spreadsheet program could alter.
#pragma once

#include <string_view>

#include "tessary/records.h"
#include "tessary/table.h"

namespace tessary {

// Not empty and, after its leading spaces, tabs, CRs and LFs, begins with '=', '+', '-' or '@'.
bool formula_like(std::string_view text);

// Runs every check over `rows` (the header first) and returns what was found, in check order.
IssueLog check_records(const Records& rows);

}  // namespace tessary
