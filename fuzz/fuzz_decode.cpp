// Runs every decoder on the input. A decoder may only refuse with value_error, and what it
// returns must be well-formed UTF-8, checked by the plain reference independently of the decoders.
// Every vector form the processor has decodes the input, and all must come to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/reference.h"
#include "support/vector_forms.h"
#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/internal/buffer.h"

namespace {

// The text decoded, or nothing when the decoder refuses the input.
std::optional<std::string> decoded(std::string_view input, std::string_view encoding) {
  tessary::Bytes raw(input.size());
  raw.append(input);
  try {
    return std::string(tessary::decode(std::move(raw), encoding).view());
  } catch (const tessary::value_error&) {
    return std::nullopt;  // any other exception escapes and is reported as a crash
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view encoding : tessary::ENCODINGS) {
    const std::vector<std::optional<std::string>> outcomes =
        tessary::testing::in_each_vector_form([&] { return decoded(input, encoding); });
    for (const auto& outcome : outcomes)
      if (outcome != outcomes.front()) std::abort();
    const std::optional<std::string>& text = outcomes.front();
    if (text && !tessary::reference::well_formed_utf8(*text)) std::abort();
    // UTF-8 comes back unchanged, less one leading byte-order mark.
    if (encoding == "utf-8-sig" && text &&
        *text != (input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input))
      std::abort();
    // Refusals must be exactly the ones these simpler checks predict.
    const bool refused = !text;
    if (encoding == "utf-8-sig" && refused == tessary::reference::well_formed_utf8(input))
      std::abort();
    if (encoding == "cp1252" &&
        refused != (input.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos))
      std::abort();
  }
  return 0;
}
