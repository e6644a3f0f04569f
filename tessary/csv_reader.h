// The strict CSV reader.
#pragma once

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// Splits UTF-8 `text` into records with `delimiter`, under these rules:
// - lines end at CR LF, a lone CR or a lone LF; a record ends at a line break outside quotes, and a
//   line break at the very end of the text starts no further record; an empty line is a record
//   with no fields;
// - a field is quoted only when its first character is '"'; inside quotes the delimiter and line
//   breaks are ordinary and "" stands for '"'; after the closing quote only the delimiter, a line
//   break or the end of the text may follow; a '"' later in an unquoted field is ordinary;
// - no escape character, no skipping of spaces; any character, NUL included, may stand in a field.
// The field texts are written back into `text`'s own buffer, which the records then own.
// Throws value_error with, for the first failing record in file order:
// - "Malformed CSV or oversized field; check quotes and delimiter." for a text after a closing
//   quote, an unterminated quote, or a field of more than MAX_FIELD_CODE_POINTS code points;
// - then "Prototype limit: 100 000 data records." when a record would be stored after MAX_ROWS + 1;
// - then "Prototype limit: 256 columns." for a record of more than MAX_COLUMNS fields.
Records read_csv(Bytes text, char delimiter);

}  // namespace tessary
