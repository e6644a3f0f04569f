// Export: a Table to a new output file, and the summary of what was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessary/table.h"

namespace tessary {

// Checks the format ("xlsx" or "csv") and the output delimiter, transforms the records, encodes
// them and saves them as a new file at `target` that cannot replace the table's source. Returns
// the summary of what was written. On failure nothing is left at `target`.
ExportSummary export_file(const Table& table, std::string_view target,
                          std::string_view format = "xlsx",
                          const std::vector<std::string>& decimal_columns = {},
                          char output_delimiter = ',', bool neutralize = false);

}  // namespace tessary
