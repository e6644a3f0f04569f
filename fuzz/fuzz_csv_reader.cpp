// The reader either returns records or throws value_error, whatever the text; the records it
// returns respect the limits, and they or the message are the plain reference reader's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/reference.h"
#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the delimiter, the rest is the text.
  const char delimiter = tessary::DELIMITER_CHARS[data[0] % tessary::DELIMITER_CHARS.size()];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  tessary::Bytes bytes(text.size());
  bytes.append(text);
  // The reference counts a field's code points as UTF-8 has them, the reader as the decoders hand
  // them over: texts long enough for the field limit are not compared.
  const bool compared = text.size() <= tessary::MAX_FIELD_CODE_POINTS;
  const tessary::reference::ReadOutcome expected =
      compared ? tessary::reference::read(text, delimiter) : tessary::reference::ReadOutcome{};
  try {
    tessary::Records records = tessary::read_csv(std::move(bytes), delimiter);
    if (compared && (!expected.message.empty() || records.to_vectors() != expected.rows))
      std::abort();
    if (records.size() > tessary::MAX_ROWS + 1) std::abort();
    std::size_t total = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (records.field_count(r) > tessary::MAX_COLUMNS) std::abort();
      for (std::string_view field : records[r]) total += field.size();
    }
    if (total > text.size()) std::abort();
  } catch (const tessary::value_error& e) {
    if (compared && e.what() != expected.message) std::abort();
  }
  return 0;
}
