/*
 * Turns an inspected Table into an output file in two stages. plan_export checks the format and
 * delimiter and transforms the records. save_export then writes them as a workbook or a CSV file
 * under a target that may not replace the table's source. export_file chains the two for callers
 * that need no pause between planning and choosing a target.
 */
#include "tessary/export.h"

#include <filesystem>
#include <utility>

#include "tessary/constants.h"
#include "tessary/csv_writer.h"
#include "tessary/errors.h"
#include "tessary/transform.h"
#include "tessary/xlsx.h"

namespace tessary {

ExportPlan plan_export(const Table& table, std::string_view format,
                       const std::vector<std::string>& decimal_columns, char output_delimiter,
                       bool neutralize) {
  if ((format != "xlsx" && format != "csv") || !is_delimiter_char(output_delimiter))
    throw value_error("Invalid output format/delimiter.");
  // The count is of distinct names, so a column named twice in decimal_columns counts once.
  return ExportPlan{transform(table, decimal_columns),
                    table.source,
                    std::string(format),
                    output_delimiter,
                    neutralize,
                    distinct_names(decimal_columns).size()};
}

ExportSummary save_export(const ExportPlan& plan, std::string_view target) {
  const bool xlsx = plan.format == "xlsx";
  // Standard input has no source path: there is no file the output could replace.
  std::vector<std::filesystem::path> protected_paths;
  // An empty source adds nothing, so output from standard input has no path to protect.
  if (!plan.source.empty()) protected_paths.push_back(plan.source);
  std::string digest;
  if (xlsx) {
    digest = save_xlsx(plan.records, target, protected_paths);
  } else {
    digest =
        save_csv(plan.records, plan.output_delimiter, plan.neutralize, target, protected_paths);
  }
  // Neutralization is reported only for CSV output, because the flag is read for "csv" alone,
  // whatever the plan holds.
  return ExportSummary{digest, plan.format, plan.decimal_columns_count, !xlsx && plan.neutralize};
}

ExportSummary export_file(const Table& table, std::string_view target, std::string_view format,
                          const std::vector<std::string>& decimal_columns, char output_delimiter,
                          bool neutralize) {
  return save_export(plan_export(table, format, decimal_columns, output_delimiter, neutralize),
                     target);
}

}  // namespace tessary
