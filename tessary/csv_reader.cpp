// The reader is one pass over the text with a write cursor that trails the read cursor: quotes
// are dropped and doubled quotes merged by copying each field's text down to the write cursor, so
// the records end up back to back in the buffer they were read from and nothing else is allocated
// but the two offset arrays. Until the first quoted field the cursors coincide and nothing moves.
//
// Grammar positions: at a record's start (end of text, a line break for a blank record, or a
// field), at a field's start (quoted when it begins with '"', else unquoted), after a field (the
// delimiter, a line break or the end of the text).
//
// The reading rules (csv_reader.h) are restated elsewhere, which a change to them must follow:
// the delimiter detector reads its sample by the same rules (sniff.cpp), and the fuzz targets
// check the reader and the detector against plain references of both (fuzz/fuzz_inspect.cpp).
#include "tessary/csv_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/utf8.h"

namespace tessary {
namespace {

constexpr const char* MALFORMED = "Malformed CSV or oversized field; check quotes and delimiter.";

bool too_many_code_points(const char* text, std::size_t bytes) {
  if (bytes <= MAX_FIELD_CODE_POINTS) return false;  // a code point takes at least one byte
  return count_code_points({text, bytes}) > MAX_FIELD_CODE_POINTS;
}

// Moves [from, stop) down to `to`, which lies below `from`. Once the cursors are 8 or more bytes
// apart, whole words are copied: every word stored ends at or below `stop`, on bytes already read.
void move_down(char* to, const char* from, const char* stop, const char* end) {
  const std::size_t length = static_cast<std::size_t>(stop - from);
  if (from - to >= 8 && end - stop >= 8) {
    for (std::size_t i = 0; i < length; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, from + i, 8);
      std::memcpy(to + i, &word, 8);
    }
  } else {
    std::memmove(to, from, length);
  }
}

// The first byte at or after `p` that ends an unquoted field: the delimiter, CR or LF.
class FieldEnd {
 public:
  explicit FieldEnd(char delimiter) {
    ends_[static_cast<unsigned char>(delimiter)] = true;
    ends_['\r'] = true;
    ends_['\n'] = true;
#if defined(__SSE2__)
    delimiters_ = _mm_set1_epi8(delimiter);
#endif
  }

  const char* find(const char* p, const char* end) const {
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hits =
          _mm_or_si128(_mm_cmpeq_epi8(block, delimiters_),
                       _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs)));
      if (const int mask = _mm_movemask_epi8(hits))
        return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && !ends_[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

 private:
  std::array<bool, 256> ends_{};
#if defined(__SSE2__)
  __m128i delimiters_;
#endif
};

}  // namespace

Records read_csv(Bytes text, char delimiter) {
  char* const base = text.data();
  const char* p = base;
  const char* const end = base + text.size();
  char* w = base;

  // Every field but a record's first follows a delimiter, and every record ends at a line break
  // or the end, so there are at most size + 1 fields; only the pages used are ever touched.
  Offsets field_bounds(text.size() + 2);
  Offsets record_bounds(std::min(text.size() + 2, MAX_ROWS + 3));
  // Plain locals, so that the byte stores below cannot be taken to alias them.
  std::uint32_t* const fields = field_bounds.data();
  std::uint32_t* const records = record_bounds.data();
  std::size_t field_count = 0;
  std::size_t record_count = 0;
  fields[field_count++] = 0;
  records[record_count++] = 0;

  const FieldEnd field_end(delimiter);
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
        } else if (p < end && *p == delimiter) {
          // A run of empty fields, as in sparse files, each ended by the delimiter at its start.
          do {
            fields[field_count++] = static_cast<std::uint32_t>(w - base);
            ++p;
          } while (p < end && *p == delimiter);
          continue;
        } else {
          const char* stop = field_end.find(p, end);
          if (w != p && stop != p) move_down(w, p, stop, end);
          w += stop - p;
          p = stop;
        }
        if (too_many_code_points(field, w - field)) [[unlikely]]
          throw value_error(MALFORMED);
        fields[field_count++] = static_cast<std::uint32_t>(w - base);

        if (p == end) break;
        if (*p == delimiter) {
          ++p;
          continue;
        }
        skip_line_break();
        break;
      }
    }
    if (record_count - 1 == MAX_ROWS + 1)
      throw value_error("Prototype limit: 100 000 data records.");
    if (field_count - 1 - records[record_count - 1] > MAX_COLUMNS)
      throw value_error("Prototype limit: 256 columns.");
    records[record_count++] = static_cast<std::uint32_t>(field_count - 1);
  }

  field_bounds.resize(field_count);
  record_bounds.resize(record_count);
  text.resize(static_cast<std::size_t>(w - base));
  return Records(
      RecordsStorage{std::move(text), std::move(field_bounds), std::move(record_bounds)});
}

}  // namespace tessary
