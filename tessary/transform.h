// The export gate and the PT decimal rewrite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessary/records.h"
#include "tessary/table.h"

namespace tessary {

// The distinct names of `names`, sorted by code point.
std::vector<std::string> distinct_names(const std::vector<std::string>& names);

// True when `text` as a whole is a PT decimal: an optional sign, then digits without dots or one to
// three digits followed by groups of "." and three digits, then optionally "," and digits.
bool is_pt_number(std::string_view text);

// The export gate: throws value_error when the table has errors.
void check_exportable(const Table& table);

// `rows` with every non-empty data field of the columns whose header equals one of
// `decimal_columns` rewritten from PT form ("1.234,56" → "1234.56"). Throws value_error when
// names are not headers, or when such a field is not a PT decimal. Unchanged fields are shared
// with `rows`.
Records rewrite_pt_decimals(const Records& rows, const std::vector<std::string>& decimal_columns);

// The records an export writes: check_exportable, then rewrite_pt_decimals of the table's records.
Records transform(const Table& table, const std::vector<std::string>& decimal_columns = {});

}  // namespace tessary
