#include "tessary/export.h"

#include <algorithm>
#include <utility>

#include "tessary/constants.h"
#include "tessary/csv_writer.h"
#include "tessary/errors.h"
#include "tessary/save.h"
#include "tessary/sha256.h"
#include "tessary/transform.h"
#include "tessary/xlsx.h"

namespace tessary {
namespace {

std::size_t distinct_count(const std::vector<std::string>& names) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// Saves the encoded output and returns its digest.
template <class Encoded>
std::string save_output(const Encoded& encoded, std::string_view target, const Table& table) {
  const std::string_view bytes(encoded.data(), encoded.size());
  save_new(target, bytes, {table.source});
  return sha256_hex(bytes);
}

}  // namespace

ExportSummary export_file(const Table& table, std::string_view target, std::string_view format,
                          const std::vector<std::string>& decimal_columns, char output_delimiter,
                          bool neutralize) {
  const bool xlsx = format == "xlsx";
  if ((!xlsx && format != "csv") || !is_delimiter_char(output_delimiter))
    throw value_error("Invalid output format/delimiter.");

  const Records records = transform(table, decimal_columns);
  const std::string digest =
      xlsx ? save_output(xlsx_bytes(records), target, table)
           : save_output(csv_bytes(records, output_delimiter, neutralize), target, table);

  return ExportSummary{digest, xlsx ? "xlsx" : "csv", distinct_count(decimal_columns),
                       !xlsx && neutralize};
}

}  // namespace tessary
