// The normalised CSV output and its formula guard.
#pragma once

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// UTF-8 CSV bytes with a byte-order mark, CR LF after every record and minimal quoting.
// Without `neutralize`, any formula-like field (the header included) throws value_error; with it,
// each formula-like field gets an apostrophe in front.
Bytes csv_bytes(const Records& records, char delimiter, bool neutralize);

}  // namespace tessary
