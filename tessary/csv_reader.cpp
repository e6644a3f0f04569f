// The reader is one pass over the text with a write cursor that trails the read cursor: quotes
// are dropped and doubled quotes merged by copying each field's text down to the write cursor, so
// the records end up back to back in the buffer they were read from and nothing else is allocated
// but the two offset arrays. Until the first quoted field the cursors coincide and nothing moves.
//
// Grammar positions: at a record's start (end of text, a line break for a blank record, or a
// field), at a field's start (quoted when it begins with '"', else unquoted), after a field (the
// delimiter, a line break or the end of the text).
#include "tessary/csv_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tessary/constants.h"
#include "tessary/errors.h"

namespace tessary {
namespace {

constexpr const char* MALFORMED = "Malformed CSV or oversized field; check quotes and delimiter.";

bool too_many_code_points(const char* text, std::size_t bytes) {
  if (bytes <= MAX_FIELD_CODE_POINTS) return false;  // a code point takes at least one byte
  std::size_t code_points = 0;
  for (std::size_t i = 0; i < bytes; ++i)
    code_points += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return code_points > MAX_FIELD_CODE_POINTS;
}

}  // namespace

Records read_csv(Bytes text, char delimiter) {
  char* const base = text.data();
  const char* p = base;
  const char* const end = base + text.size();
  char* w = base;

  RecordsStorage storage;
  storage.field_bounds.reserve(text.size() + 2);
  storage.record_bounds.reserve(std::min(text.size() + 2, MAX_ROWS + 3));
  auto& fields = storage.field_bounds;
  auto& records = storage.record_bounds;

  std::array<bool, 256> ends_unquoted{};
  ends_unquoted[static_cast<unsigned char>(delimiter)] = true;
  ends_unquoted['\r'] = true;
  ends_unquoted['\n'] = true;

  auto skip_line_break = [&] { p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1; };

  while (p < end) {
    if (*p == '\r' || *p == '\n') {
      skip_line_break();  // a blank line: a record with no fields
    } else {
      for (;;) {
        char* field = w;
        if (p < end && *p == '"') {
          ++p;
          for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            if (quote == nullptr) throw value_error(MALFORMED);  // the text ends inside quotes
            std::memmove(w, p, quote - p);
            w += quote - p;
            p = quote + 1;
            if (p < end && *p == '"') {
              *w++ = '"';
              ++p;
              continue;
            }
            break;
          }
          if (p < end && *p != delimiter && *p != '\r' && *p != '\n') throw value_error(MALFORMED);
        } else {
          const char* stop = p;
          while (stop < end && !ends_unquoted[static_cast<unsigned char>(*stop)]) ++stop;
          if (w != p) std::memmove(w, p, stop - p);
          w += stop - p;
          p = stop;
        }
        if (too_many_code_points(field, w - field)) [[unlikely]]
          throw value_error(MALFORMED);
        fields.push_back(static_cast<std::uint32_t>(w - base));

        if (p == end) break;
        if (*p == delimiter) {
          ++p;
          continue;
        }
        skip_line_break();
        break;
      }
    }
    if (records.size() - 1 == MAX_ROWS + 1) throw value_error("Prototype limit: 100 000 data records.");
    if (fields.size() - 1 - records.back() > MAX_COLUMNS)
      throw value_error("Prototype limit: 256 columns.");
    records.push_back(static_cast<std::uint32_t>(fields.size() - 1));
  }

  text.resize(static_cast<std::size_t>(w - base));
  storage.text = std::move(text);
  return Records(std::move(storage));
}

}  // namespace tessary
