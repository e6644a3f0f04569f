// The reader either returns records or throws value_error, whatever the text; the records it
// returns respect the limits, and they or the message are the plain reference reader's. Every
// vector form the processor has reads the text, and all must come to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/reference.h"
#include "support/vector_forms.h"
#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/errors.h"

namespace {

// The records read, or the message.
struct Outcome {
  std::vector<std::vector<std::string>> rows;
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome read(std::string_view text, char delimiter) {
  tessary::Bytes bytes(text.size());
  bytes.append(text);
  try {
    tessary::Records records = tessary::read_csv(std::move(bytes), delimiter);
    if (records.size() > tessary::MAX_ROWS + 1) std::abort();
    std::size_t total = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (records.field_count(r) > tessary::MAX_COLUMNS) std::abort();
      for (std::string_view field : records[r]) total += field.size();
    }
    if (total > text.size()) std::abort();
    return {records.to_vectors(), ""};
  } catch (const tessary::value_error& e) {
    return {{}, e.what()};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the delimiter, the rest is the text.
  const char delimiter = tessary::DELIMITER_CHARS[data[0] % tessary::DELIMITER_CHARS.size()];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<Outcome> outcomes =
      tessary::testing::in_each_vector_form([&] { return read(text, delimiter); });
  for (const Outcome& outcome : outcomes)
    if (outcome != outcomes.front()) std::abort();
  // The reference counts a field's code points as UTF-8 has them, the reader as the decoders hand
  // them over: texts long enough for the field limit are not compared.
  if (text.size() > tessary::MAX_FIELD_CODE_POINTS) return 0;
  const tessary::reference::ReadOutcome expected = tessary::reference::read(text, delimiter);
  if (outcomes.front().message != expected.message) std::abort();
  if (expected.message.empty() && outcomes.front().rows != expected.rows) std::abort();
  return 0;
}
