// Runs every decoder on the input. A decoder may only refuse with value_error, and what it
// returns must be well-formed UTF-8, checked by the plain reference independently of the decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/reference.h"
#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/internal/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view encoding : tessary::ENCODINGS) {
    tessary::Bytes raw(size);
    raw.append(input);
    bool refused = false;
    try {
      tessary::Bytes text = tessary::decode(std::move(raw), encoding);
      if (!tessary::reference::well_formed_utf8(text.view())) std::abort();
      // UTF-8 comes back unchanged, less one leading byte-order mark.
      if (encoding == "utf-8-sig" &&
          text.view() != (input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input))
        std::abort();
    } catch (const tessary::value_error&) {
      refused = true;  // any other exception escapes and is reported as a crash
    }
    // Refusals must be exactly the ones these simpler checks predict.
    if (encoding == "utf-8-sig" && refused == tessary::reference::well_formed_utf8(input))
      std::abort();
    if (encoding == "cp1252" &&
        refused != (input.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos))
      std::abort();
  }
  return 0;
}
