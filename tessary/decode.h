// Strict decoding of a file's raw bytes into UTF-8 text.
#pragma once

#include <string_view>

#include "tessary/internal/buffer.h"

namespace tessary {

// Decodes `raw` with `encoding` (one of ENCODINGS) into UTF-8 and returns the text:
// - "utf-8-sig": UTF-8 (RFC 3629: overlong forms, surrogates and values above U+10FFFF refused);
//   one leading byte-order mark EF BB BF is dropped. The text reuses `raw`'s buffer, uncopied.
// - "cp1252": Windows-1252; the unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are refused,
//   every other byte decodes (a UTF-8 byte-order mark becomes three characters).
// - "utf-16": a leading FF FE or FE FF selects the byte order and is dropped, otherwise
//   little-endian; an odd number of bytes or an unpaired surrogate is refused.
// The last two return a new buffer of three bytes' capacity per input byte or code unit.
// Any refusal throws value_error("Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16
// explicitly."). Any other `encoding` is the caller's mistake and throws std::invalid_argument.
Bytes decode(Bytes raw, std::string_view encoding);

}  // namespace tessary
