// Records written as CSV read back as the same records, under every delimiter, with and without
// the apostrophe guard; every vector form writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/split_records.h"
#include "support/vector_forms.h"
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

  // The writer takes another way for the records in the last 32 bytes of the text: a record
  // after them makes them common ones.
  constexpr std::string_view PAD = "a record past the end";
  auto padded = rows;
  padded.push_back({std::string(PAD)});
  const auto written = tessary::testing::in_each_vector_form([&]() -> std::string {
    try {
      const tessary::Bytes plain =
          tessary::csv_bytes(tessary::Records::from(rows), delimiter, neutralize);
      const tessary::Bytes more =
          tessary::csv_bytes(tessary::Records::from(padded), delimiter, neutralize);
      if (more.view() != std::string(plain.view()) + std::string(PAD) + "\r\n") std::abort();
      return std::string(plain.view());
    } catch (const tessary::value_error&) {
      return "";  // the formula guard (any output has a byte-order mark)
    }
  });
  for (const std::string& text : written)
    if (text != written.front()) std::abort();
  if (written.front().empty()) return 0;
  const std::string_view text = written.front();
  if (text.size() < 3 || text.substr(0, 3) != "\xEF\xBB\xBF") std::abort();
  tessary::Bytes csv(text.size() - 3);
  csv.append(text.substr(3));
  auto back = tessary::read_csv(std::move(csv), delimiter).to_vectors();
  if (neutralize) {
    for (auto& row : rows)
      for (auto& field : row)
        if (tessary::formula_like(field)) field.insert(0, 1, '\'');
  }
  if (back != rows) std::abort();
  return 0;
}
