// Records written as CSV read back as the same records, under every delimiter, with and without
// the apostrophe guard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/split_records.h"
#include "tessary/checks.h"
#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/csv_writer.h"
#include "tessary/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char delimiter = tessary::DELIMITER_CHARS[data[0] % tessary::DELIMITER_CHARS.size()];
  const bool neutralize = (data[0] & 4) != 0;
  auto rows = tessary::testing::split_records(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (rows.size() > 1000) return 0;
  for (const auto& row : rows)
    if (row.size() > 256) return 0;

  tessary::Bytes csv;
  try {
    csv = tessary::csv_bytes(tessary::Records::from(rows), delimiter, neutralize);
  } catch (const tessary::value_error&) {
    return 0;  // the formula guard
  }
  if (csv.size() < 3 || csv.view().substr(0, 3) != "\xEF\xBB\xBF") std::abort();
  csv.drop_front(3);
  auto back = tessary::read_csv(std::move(csv), delimiter).to_vectors();
  if (neutralize) {
    for (auto& row : rows)
      for (auto& field : row)
        if (tessary::formula_like(field)) field.insert(0, 1, '\'');
  }
  if (back != rows) std::abort();
  return 0;
}
