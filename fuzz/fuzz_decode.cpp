// Runs every decoder on the input. A decoder may only refuse with value_error, and what it
// returns must be well-formed UTF-8, checked here independently of the decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/internal/buffer.h"

namespace {

// Decodes each sequence by its lead byte's bit pattern, then refuses non-shortest forms,
// surrogates and values above U+10FFFF.
bool well_formed_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t >> 6) != 0x2) return false;
      c = c << 6 | (t & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view encoding : tessary::ENCODINGS) {
    tessary::Bytes raw(size);
    raw.append(input);
    bool refused = false;
    try {
      tessary::Bytes text = tessary::decode(std::move(raw), encoding);
      if (!well_formed_utf8(text.view())) std::abort();
      // UTF-8 comes back unchanged, less one leading byte-order mark.
      if (encoding == "utf-8-sig" &&
          text.view() != (input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input))
        std::abort();
    } catch (const tessary::value_error&) {
      refused = true;  // any other exception escapes and is reported as a crash
    }
    // Refusals must be exactly the ones these simpler checks predict.
    if (encoding == "utf-8-sig" && refused == well_formed_utf8(input)) std::abort();
    if (encoding == "cp1252" &&
        refused != (input.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos))
      std::abort();
  }
  return 0;
}
