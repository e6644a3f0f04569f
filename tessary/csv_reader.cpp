// The reader is one pass over the text with a write cursor that trails the read cursor:
// delimiters, line breaks and quotes are dropped and doubled quotes merged by copying each
// field's text down to the write cursor, so the records end up back to back in the buffer they
// were read from and nothing else is allocated but the two offset arrays. The first field stays
// where it is; from the first delimiter on, every field moves.
//
// The steps are named after the grammar: a record is a blank line (`line_break`) or its fields
// (`fields_of_record`); a field is quoted when it begins with '"' (`quoted_field`), empty when
// the delimiter follows at once (a run of them, `empty_fields`), else unquoted
// (`unquoted_field`); after a field come the delimiter, a line break or the end of the text.
//
// The reading rules (csv_reader.h) are restated elsewhere, which a change to them must follow:
// the delimiter detector reads its sample by the same rules (sniff.cpp), and the fuzz targets
// check the reader and the detector against plain references of both (fuzz/fuzz_inspect.cpp).
#include "tessary/csv_reader.h"

#include <algorithm>
#include <array>
#include <bit>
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
// The last word may write past the field's end, over bytes already read, instead of a call to
// memmove per field: the parse of the wide file takes 163 instead of 182 million instructions
// (standard 71 instead of 73). From 16 bytes apart, 16-byte vectors are copied the same way, so
// that most fields take one: the standard file's parse 67.4 instead of 71.6 million instructions
// and 7.8 instead of 8.5 ms of CPU time (benchmark medians; wide and mostly empty 2 to 4 % less).
void move_down(char* to, const char* from, const char* stop, const char* end) {
  const std::size_t length = static_cast<std::size_t>(stop - from);
#if defined(__SSE2__)
  if (from - to >= 16 && end - stop >= 16) {
    for (std::size_t i = 0; i < length; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    return;
  }
#endif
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

// The first byte at or after `p` that ends an unquoted field: the delimiter, CR or LF. With
// SSE2 the ends are found 64 bytes at a time and kept as a bit mask, so that the several fields of
// a block cost one scan between them and each later find is a shift and a bit count. Against
// scanning 16 bytes from each field's start this took the parse of the standard file from 7.7 to
// 6.8 ms of CPU time and of the wide one from 19.9 to 17.6 (benchmark medians); the mostly-empty
// file, whose few fields each start a block, went from 7.5 to 7.7. The reader's cursor only moves
// forward and every byte it writes lies below it, so the bits at and after the cursor still
// describe the text.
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

  const char* find(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const auto offset = static_cast<std::size_t>(p - block_); offset < known_) {
      if (const std::uint64_t rest = mask_ >> offset) return p + std::countr_zero(rest);
      p = block_ + known_;
    }
    for (; end - p >= 64; p += 64) {
      block_ = p;
      known_ = 64;
      mask_ = ends_of(p) | ends_of(p + 16) << 16 | ends_of(p + 32) << 32 | ends_of(p + 48) << 48;
      if (mask_ != 0) return p + std::countr_zero(mask_);
    }
    for (; end - p >= 16; p += 16)
      if (const std::uint64_t mask = ends_of(p)) return p + std::countr_zero(mask);
#endif
    while (p < end && !ends_[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

 private:
#if defined(__SSE2__)
  // One bit per byte of the 16 at `p` that ends a field.
  std::uint64_t ends_of(const char* p) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, delimiters_),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }

  const char* block_ = nullptr;  // the last 64 bytes scanned, and their ends
  std::size_t known_ = 0;
  std::uint64_t mask_ = 0;
  __m128i delimiters_;
#endif
  std::array<bool, 256> ends_{};
};

// The boundary arrays being filled, as plain pointers and counts, so that the byte stores of the
// field texts cannot be taken to alias them.
struct Bounds {
  std::uint32_t* fields;
  std::size_t field_count;
  std::uint32_t* records;
  std::size_t record_count;
};

// The steps below are named after the grammar. Each takes the read cursor `p` at the start of its
// part of the text and returns the position after it; field texts are written at `w`.

// A line break: CR LF, a lone CR or a lone LF.
inline const char* line_break(const char* p, const char* end) {
  return p + ((*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1);
}

// An unquoted field: its text runs to the delimiter, a line break or the end of the text.
inline const char* unquoted_field(const char* p, const char* end, char*& w, FieldEnd& field_end) {
  const char* stop = field_end.find(p, end);
  if (w != p && stop != p) move_down(w, p, stop, end);
  w += stop - p;
  return stop;
}

// A quoted field, from just after its opening quote: the text up to the closing quote, with each
// "" written as one '"'. After the closing quote only the delimiter, a line break or the end may
// follow.
inline const char* quoted_field(const char* p, const char* end, char*& w, char delimiter) {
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
  return p;
}

// The end of the run of delimiters that starts at `p`.
inline const char* delimiter_run_end(const char* p, const char* end, char delimiter) {
#if defined(__SSE2__)
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, delimiters)));
    if (same != 0xFFFF) return p + std::countr_one(same);
  }
#endif
  while (p < end && *p == delimiter) ++p;
  return p;
}

// A run of empty fields, as in sparse files: each is ended by the delimiter at its start. Most
// runs outside sparse files are of one field, which is stored at once; longer ones are measured
// 16 bytes at a time, which took the parse of the mostly-empty file from 80 to 34 million
// instructions (the standard and wide files gain 1 to 2 %).
inline const char* empty_fields(const char* p, const char* end, char delimiter,
                                std::uint32_t offset, Bounds& bounds) {
  bounds.fields[bounds.field_count++] = offset;
  ++p;
  if (p == end || *p != delimiter) return p;
  const char* run_end = delimiter_run_end(p, end, delimiter);
  std::uint32_t* const out = bounds.fields + bounds.field_count;
  const auto count = static_cast<std::size_t>(run_end - p);
  std::fill(out, out + count, offset);
  bounds.field_count += count;
  return run_end;
}

// A record of one or more fields, up to and including its line break (none at the end of the
// text).
inline const char* fields_of_record(const char* p, const char* end, char* const base, char*& w,
                                    char delimiter, FieldEnd& field_end, Bounds& bounds) {
  for (;;) {
    char* const field = w;
    if (p < end && *p == '"') {
      p = quoted_field(p + 1, end, w, delimiter);
    } else if (p < end && *p == delimiter) {
      p = empty_fields(p, end, delimiter, static_cast<std::uint32_t>(w - base), bounds);
      continue;
    } else {
      p = unquoted_field(p, end, w, field_end);
    }
    if (too_many_code_points(field, w - field)) [[unlikely]]
      throw value_error(MALFORMED);
    bounds.fields[bounds.field_count++] = static_cast<std::uint32_t>(w - base);

    if (p == end) return p;
    if (*p != delimiter) return line_break(p, end);
    ++p;
  }
}

// Closes the record whose fields were just stored, under the limits.
inline void end_record(Bounds& bounds) {
  if (bounds.record_count - 1 == MAX_ROWS + 1)
    throw value_error("Prototype limit: 100 000 data records.");
  if (bounds.field_count - 1 - bounds.records[bounds.record_count - 1] > MAX_COLUMNS)
    throw value_error("Prototype limit: 256 columns.");
  bounds.records[bounds.record_count++] = static_cast<std::uint32_t>(bounds.field_count - 1);
}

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
  Bounds bounds{field_bounds.data(), 0, record_bounds.data(), 0};
  bounds.fields[bounds.field_count++] = 0;
  bounds.records[bounds.record_count++] = 0;

  FieldEnd field_end(delimiter);
  while (p < end) {
    if (*p == '\r' || *p == '\n')
      p = line_break(p, end);  // a blank line: a record with no fields
    else
      p = fields_of_record(p, end, base, w, delimiter, field_end, bounds);
    end_record(bounds);
  }

  field_bounds.resize(bounds.field_count);
  record_bounds.resize(bounds.record_count);
  const std::size_t read_size = text.size();
  text.resize(static_cast<std::size_t>(w - base));
  // The records are kept as long as their table. When most of the text went to delimiters,
  // quotes and line breaks, the unused part goes back to the system (256 empty columns to
  // XLSX: about 10 MiB less at the peak). A smaller loss is kept: giving pages back costs
  // inspection more than it saves (0.2-0.9 ms for each buffer on the 10 MB inputs).
  if (text.size() < read_size / 2) text.shrink_to_fit();
  return Records(
      RecordsStorage{std::move(text), std::move(field_bounds), std::move(record_bounds)});
}

}  // namespace tessary
