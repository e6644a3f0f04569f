// Export: a Table to a new output file, and the summary of what was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/records.h"
#include "tessary/table.h"

namespace tessary {

// An export ready to be saved: the request checked and the records transformed, so that what can
// refuse before a target is chosen has refused. `source` is the path the output cannot replace,
// empty for standard input.
struct ExportPlan {
  Records records;
  std::filesystem::path source;
  std::string format;  // "xlsx" or "csv"
  char output_delimiter = ',';
  bool neutralize = false;                  // read for "csv" only
  std::uint64_t decimal_columns_count = 0;  // distinct names
};

// Checks the format ("xlsx" or "csv") and the output delimiter (one of the four characters), then
// transforms the table's records with `decimal_columns`. Throws value_error
// "Invalid output format/delimiter." first, then transform's failures.
ExportPlan plan_export(const Table& table, std::string_view format = "xlsx",
                       const std::vector<std::string>& decimal_columns = {},
                       char output_delimiter = ',', bool neutralize = false);

// Encodes the planned records as a text-only workbook or a CSV file (the formula guard's failure
// passes on) and saves them as a new file at `target` that cannot replace the plan's source:
// both are written to the file as they are built, the workbook as it is compressed (save_xlsx),
// the CSV record by record (save_csv). Returns the summary of what was written. On failure nothing
// is left at `target`.
ExportSummary save_export(const ExportPlan& plan, std::string_view target);

// The whole export: plan_export, then save_export.
ExportSummary export_file(const Table& table, std::string_view target,
                          std::string_view format = "xlsx",
                          const std::vector<std::string>& decimal_columns = {},
                          char output_delimiter = ',', bool neutralize = false);

}  // namespace tessary
