// The reader is one pass over the text with a write cursor that trails the read cursor:
// delimiters, line breaks and quotes are dropped and doubled quotes merged by copying each
// field's text down to the write cursor, so the records end up back to back in the buffer they
// were read from and nothing else is allocated but the offset arrays (each field's end in 16 bits,
// each record's first field and start in 32, records.h). The first field stays
// where it is; from the first delimiter on, every field moves.
//
// The steps are named after the grammar: a record is a blank line (`line_break`) or its fields
// (`fields_of_record`); a field is quoted when it begins with '"' (`quoted_field`), empty when
// the delimiter follows at once (a run of them, `empty_fields`), else unquoted
// (`unquoted_field`); after a field come the delimiter, a line break or the end of the text.
//
// Where the processor has AVX-512 or AVX2, whole windows of 64 bytes are read at once between the
// steps (`read_window_avx512`, `read_window_avx2`); the steps read whatever a window does not.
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
#include <type_traits>
#include <vector>

#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/internal/vector_avx2.h"
#include "tessary/internal/vector_avx512.h"
#include "tessary/internal/vector_forms.h"
#include "tessary/internal/vector_sse2.h"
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
#if TESSARY_SSE2
  if (from - to >= 16 && end - stop >= 16) {
    for (std::size_t i = 0; i < length; i += 16) sse2::store(to + i, sse2::load(from + i));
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
#if TESSARY_SSE2
    delimiters_ = sse2::splat(static_cast<std::uint8_t>(delimiter));
#endif
  }

  const char* find(const char* p, const char* end) {
#if TESSARY_SSE2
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
#if TESSARY_SSE2
  // One bit per byte of the 16 at `p` that ends a field.
  std::uint64_t ends_of(const char* p) const {
    const sse2::ByteVector block = sse2::load(p);
    return sse2::bit_mask(sse2::equal(block, delimiters_) |
                          (sse2::equal(block, '\r') | sse2::equal(block, '\n')));
  }

  const char* block_ = nullptr;  // the last 64 bytes scanned, and their ends
  std::size_t known_ = 0;
  std::uint64_t mask_ = 0;
  sse2::ByteVector delimiters_;
#endif
  std::array<bool, 256> ends_{};
};

// The boundary arrays being filled, as plain pointers and counts, so that the byte stores of the
// field texts cannot be taken to alias them.
struct Bounds {
  std::uint16_t* fields;  // each field's end, modulo 65536
  std::size_t field_count;
  std::uint32_t* records;  // each record's first field
  std::uint32_t* starts;   // where each record's text starts
  std::size_t record_count;
  std::vector<LongField>* long_fields;
  std::vector<std::uint32_t>* long_records;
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
#if TESSARY_SSE2
  for (; end - p >= 16; p += 16)
    if (const std::uint32_t same = sse2::equal_bits(sse2::load(p), delimiter); same != 0xFFFF)
      return p + std::countr_one(same);
#endif
  while (p < end && *p == delimiter) ++p;
  return p;
}

// A run of empty fields, as in sparse files: each is ended by the delimiter at its start. Most
// runs outside sparse files are of one field, which is stored at once; longer ones are measured
// 16 bytes at a time, which took the parse of the mostly-empty file from 80 to 34 million
// instructions (the standard and wide files gain 1 to 2 %).
inline const char* empty_fields(const char* p, const char* end, char delimiter,
                                std::uint16_t offset, Bounds& bounds) {
  bounds.fields[bounds.field_count++] = offset;
  ++p;
  if (p == end || *p != delimiter) return p;
  const char* run_end = delimiter_run_end(p, end, delimiter);
  std::uint16_t* const out = bounds.fields + bounds.field_count;
  const auto count = static_cast<std::size_t>(run_end - p);
  std::fill(out, out + count, offset);
  bounds.field_count += count;
  return run_end;
}

// Closes the record whose fields were just stored, whose text ends at offset `text_end`, under
// the limits.
inline void end_record(Bounds& bounds, std::size_t text_end) {
  if (bounds.record_count - 1 == MAX_ROWS + 1)
    throw value_error("Prototype limit: 100 000 data records.");
  if (bounds.field_count - 1 - bounds.records[bounds.record_count - 1] > MAX_COLUMNS)
    throw value_error("Prototype limit: 256 columns.");
  const std::size_t next = bounds.record_count++;
  bounds.records[next] = static_cast<std::uint32_t>(bounds.field_count - 1);
  bounds.starts[next] = static_cast<std::uint32_t>(text_end);
  if (text_end - bounds.starts[next - 1] > 0xFFFF) [[unlikely]]
    bounds.long_records->push_back(static_cast<std::uint32_t>(next - 1));
}

// A field of 64 KiB or more, about to be stored: its length is kept apart, and it is checked
// against the limit of code points (which no shorter field can pass).
[[gnu::noinline]] void long_field(const char* field, std::size_t length, Bounds& bounds) {
  if (too_many_code_points(field, length)) throw value_error(MALFORMED);
  bounds.long_fields->push_back(LongField{static_cast<std::uint32_t>(bounds.field_count - 1),
                                          static_cast<std::uint32_t>(length)});
}

// A record of one or more fields, up to and including its line break (none at the end of the
// text). Inlined into both of the reader's loops: called, it costs the parse of the standard file
// 11 % more instructions.
[[gnu::always_inline]] inline const char* fields_of_record(const char* p, const char* end,
                                                           char* const base, char*& w,
                                                           char delimiter, FieldEnd& field_end,
                                                           Bounds& bounds) {
  for (;;) {
    char* const field = w;
    if (p < end && *p == '"') {
      p = quoted_field(p + 1, end, w, delimiter);
    } else if (p < end && *p == delimiter) {
      p = empty_fields(p, end, delimiter, static_cast<std::uint16_t>(w - base), bounds);
      continue;
    } else {
      p = unquoted_field(p, end, w, field_end);
    }
    if (const auto length = static_cast<std::size_t>(w - field); length > 0xFFFF) [[unlikely]]
      long_field(field, length, bounds);
    bounds.fields[bounds.field_count++] = static_cast<std::uint16_t>(w - base);

    if (p == end) return p;
    if (*p != delimiter) return line_break(p, end);
    ++p;
  }
}

// The text a window needs ahead: its 64 bytes and the one after them (the LF of a CR LF at its
// end). Its stores of field ends write 64 entries, which the array of them then still holds: it
// has room for one more than there are bytes, and no more fields than bytes were read.
constexpr std::ptrdiff_t WINDOW_ROOM = 65;

#if TESSARY_AVX2
// Reading 64 bytes at a time, with AVX-512 or AVX2 where the processor has it. From a field's
// start outside quotes, the next 64 bytes give bit masks of their quotes, delimiters and line
// breaks; which bytes lie inside quotes is the running parity of the quotes before them (a
// carry-less multiply), so every field that ends within the window is read at once: the bytes
// kept (all but the ends outside quotes and the quotes of the quoting, the second of a "" pair
// kept) are packed down to the write cursor (by one compress with AVX-512, by a shuffle per 8
// bytes with AVX2, which has no compress: the two forms differ there, and only there), and each end
// stores its field's end, the count of bytes kept before it. The window stops after its last end;
// the field that runs on is the next window's first.
//
// A window is read only when its quotes follow the rules the parity assumes: each quote that opens
// a field stands at its start, and each closing quote is followed by the delimiter, a line break
// or a second quote. Anything else (a '"' inside an unquoted field, text after a closing quote) and
// a field that does not end within 64 bytes leave the rest of their record to the steps above,
// which read any text by the rules and name its fault. Against those steps alone this took the
// parse of the standard file from 6.65 to 3.44 ms of CPU time, of the wide one from 17.4 to 4.18
// and of the mostly-empty one from 7.46 to 5.47 (benchmark medians).

// What the 64 bytes of a window hold, as one bit per byte.
struct Window {
  std::uint64_t kept;        // the bytes of field text, to be packed down in order
  std::uint64_t bounded;     // the ends that store a field's end
  std::uint64_t breaks;      // the first byte of each line break: each closes a record
  std::uint64_t line_bytes;  // the bytes of line breaks outside quotes
  int last;                  // the window's last end
};

// The window of the masks of its quotes, CRs, LFs and delimiters and of `inside` (the bytes with
// an odd number of quotes at or before them), or false when it cannot be read so.
[[gnu::always_inline]] inline bool window_of(std::uint64_t quotes, std::uint64_t crs,
                                             std::uint64_t lfs, std::uint64_t delimiters,
                                             std::uint64_t inside, bool record_open, Window& out) {
  const std::uint64_t ends = (delimiters | crs | lfs) & ~inside;
  if (ends == 0) return false;
  const int last = 63 - std::countl_zero(ends);
  const std::uint64_t window = last == 63 ? ~0ULL : (2ULL << last) - 1;
  quotes &= window;
  std::uint64_t dropped = ends | quotes;
  if (quotes != 0) {
    const std::uint64_t opening = quotes & inside;
    const std::uint64_t closing = quotes & ~inside;
    const std::uint64_t second = opening & (closing << 1);  // the second quote of a ""
    const std::uint64_t starts = ends << 1 | 1;             // the bytes that begin a field
    if ((opening & ~second & ~starts) != 0) return false;
    if (((closing << 1) & ~(opening | ends)) != 0) return false;
    dropped &= ~second;
  }

  // Line breaks: `breaks` has the first byte of each (a CR LF's LF is not an end of its own, the
  // LF of a CR LF ending the window lies after it), `blank` those that end a record with no fields:
  // they follow another line break at once, or begin a window at a record's start.
  const std::uint64_t line_bytes = (crs | lfs) & ends;
  const std::uint64_t cr_lf_lfs = (crs & lfs >> 1) << 1;
  const std::uint64_t breaks = line_bytes & ~cr_lf_lfs;
  const std::uint64_t blank = breaks & (line_bytes << 1 | static_cast<std::uint64_t>(!record_open));
  out = Window{window & ~dropped, ends & ~cr_lf_lfs & ~blank, breaks, line_bytes, last};
  return true;
}

// Closes the window's records, whose field ends are stored from `bounds.field_count` on and whose
// text starts at offset `start`: each line break closes its record after the fields ended before
// it. Returns the position after the window's last end.
[[gnu::always_inline]] inline const char* close_window(const char* p, const Window& window,
                                                       std::uint64_t crs, std::size_t start,
                                                       bool& record_open, Bounds& bounds) {
  const std::size_t before = bounds.field_count;
  for (std::uint64_t rest = window.breaks; rest != 0; rest &= rest - 1) {
    const auto at = static_cast<unsigned>(std::countr_zero(rest));
    const std::uint64_t below = (std::uint64_t{1} << at) - 1;
    bounds.field_count =
        before + static_cast<std::size_t>(std::popcount(window.bounded & (below << 1 | 1)));
    end_record(bounds, start + static_cast<std::size_t>(std::popcount(window.kept & below)));
  }
  bounds.field_count = before + static_cast<std::size_t>(std::popcount(window.bounded));
  record_open = !(window.line_bytes >> window.last & 1);
  const bool cr_lf_after = (crs >> 63 & 1) && window.last == 63 && p[64] == '\n';
  return p + window.last + 1 + static_cast<int>(cr_lf_after);
}

// For each mask of 8 bits, the indexes of its set bits in order, one per byte (a shuffle that
// packs the bytes the mask selects to the front).
constexpr std::array<std::uint64_t, 256> make_packing() {
  std::array<std::uint64_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t indexes = 0;
    int at = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (mask >> bit & 1) indexes |= std::uint64_t{bit} << (8 * at++);
    table[mask] = indexes;
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> PACKING = make_packing();

// Packs the bytes of the first `groups` groups of 8 at `from` that `mask` selects to `to`, in
// order: each group is stored as 8 bytes at the count packed before it, so that up to 8 bytes
// after the last one packed are written too.
TESSARY_AVX2_TARGET inline void pack_bytes(char* to, const char* from, std::uint64_t mask,
                                           int groups) {
  for (int g = 0; g < groups; ++g) {
    const auto bits = static_cast<unsigned>(mask >> (8 * g) & 0xFF);
    const __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 8 * g));
    const __m128i order = _mm_cvtsi64_si128(static_cast<long long>(PACKING[bits]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(group, order));
    to += std::popcount(bits);
  }
}

// The count of bits of `mask` below each of its 32 positions, one per byte (at most 32).
TESSARY_AVX2_TARGET inline __m256i counts_below(std::uint32_t mask) {
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)),
                          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
  const __m256i ones = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select),
                                        _mm256_set1_epi8(1));
  // Sums of every byte and those before it in its 16-byte lane, then the first lane's total
  // added to the second lane; less each byte's own bit.
  __m256i sums = _mm256_add_epi8(ones, _mm256_slli_si256(ones, 1));
  sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 2));
  sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 4));
  sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 8));
  const __m256i first_total = _mm256_shuffle_epi8(sums, _mm256_set1_epi8(15));
  sums = _mm256_add_epi8(sums, _mm256_permute2x128_si256(first_total, first_total, 0x08));
  return _mm256_sub_epi8(sums, ones);
}

// One bit per byte of the 64 in `low` and `high` that is `c`.
TESSARY_AVX2_TARGET inline std::uint64_t bytes_equal(avx2::ByteVector low, avx2::ByteVector high,
                                                     char c) {
  return std::uint64_t{avx2::equal_bits(high, c)} << 32 | avx2::equal_bits(low, c);
}

// Reads the fields that end in the 64 bytes from `p`, which begins a field (or a record, when
// `record_open` is false), with AVX2. Returns `p` when none can be read so, else the position
// after the last end read, with every field and record stored.
TESSARY_AVX2_TARGET inline const char* read_window_avx2(const char* p, char* base, char*& w,
                                                        char delimiter, bool& record_open,
                                                        Bounds& bounds) {
  const avx2::ByteVector low = avx2::load(p);
  const avx2::ByteVector high = avx2::load(p + 32);

  const std::uint64_t quotes = bytes_equal(low, high, '"');
  const std::uint64_t crs = bytes_equal(low, high, '\r');
  Window window;
  if (!window_of(quotes, crs, bytes_equal(low, high, '\n'), bytes_equal(low, high, delimiter),
                 avx2::prefix_xor(quotes), record_open, window))
    return p;

  // The field ends: the counts of bytes kept before the ends, packed in order, plus `start`.
  const auto start = static_cast<std::size_t>(w - base);
  const int groups = window.last / 8 + 1;
  alignas(32) char counts[64];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts),
                     counts_below(static_cast<std::uint32_t>(window.kept)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts + 32),
                     _mm256_add_epi8(counts_below(static_cast<std::uint32_t>(window.kept >> 32)),
                                     _mm256_set1_epi8(static_cast<char>(
                                         std::popcount(static_cast<std::uint32_t>(window.kept))))));
  char packed[72];
  pack_bytes(packed, counts, window.bounded, groups);
  const auto offset = _mm256_set1_epi16(static_cast<short>(start));
  std::uint16_t* const out = bounds.fields + bounds.field_count;
  const int bounded_count = std::popcount(window.bounded);
  for (int i = 0; i < bounded_count; i += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_add_epi16(offset, _mm256_cvtepu8_epi16(sixteen)));
  }

  // The kept bytes, packed down to the write cursor. Each group's store writes up to 8 bytes
  // past its last kept byte: once the cursors are 8 or more bytes apart, those all land on bytes
  // already read, before this window's last end; closer, the bytes are packed aside first.
  const int kept_count = std::popcount(window.kept);
  if (p - w >= 8) {
    pack_bytes(w, p, window.kept, groups);
  } else {
    char aside[72];
    pack_bytes(aside, p, window.kept, groups);
    std::memmove(w, aside, static_cast<std::size_t>(kept_count));
  }
  w += kept_count;
  return close_window(p, window, crs, start, record_open, bounds);
}
#endif

#if TESSARY_AVX512
// Thirty-two field ends: `offset` plus the byte counts in 32-byte half `half` of `counts`, modulo
// 65536. (The zero-masked forms, which do the same here, keep the compiler from taking the plain
// forms' undefined inputs for unset values.)
template <int half>
TESSARY_AVX512_TARGET inline __m512i thirty_two_ends(__m512i offset, __m512i counts) {
  return _mm512_add_epi16(
      offset, _mm512_maskz_cvtepu8_epi16(~0U, _mm512_maskz_extracti64x4_epi64(0xF, counts, half)));
}

// Reads the fields that end in the 64 bytes from `p`, which begins a field (or a record, when
// `record_open` is false), with AVX-512. Returns `p` when none can be read so, else the position
// after the last end read, with every field and record stored.
TESSARY_AVX512_TARGET inline const char* read_window_avx512(const char* p, char* base, char*& w,
                                                            char delimiter, bool& record_open,
                                                            Bounds& bounds) {
  const avx512::ByteVector block = avx512::load(p);
  const __m512i bytes = block.v;
  const std::uint64_t quotes = avx512::equal_bits(block, '"');
  const std::uint64_t crs = avx512::equal_bits(block, '\r');
  Window window;
  if (!window_of(quotes, crs, avx512::equal_bits(block, '\n'), avx512::equal_bits(block, delimiter),
                 avx2::prefix_xor(quotes), record_open, window))
    return p;
  const std::uint64_t dropped =
      window.kept ^ (window.last == 63 ? ~0ULL : (2ULL << window.last) - 1);

  // A field's end is the count of bytes kept before it: the k-th byte dropped, at index d, has
  // d - k kept before it.
  const __m512i indexes = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i kept_before_dropped =
      _mm512_sub_epi8(_mm512_maskz_compress_epi8(dropped, indexes), indexes);
  const __m512i kept_before_bounded =
      _mm512_maskz_compress_epi8(_pext_u64(window.bounded, dropped), kept_before_dropped);
  const auto start = static_cast<std::size_t>(w - base);
  const auto offset = _mm512_set1_epi16(static_cast<short>(start));
  std::uint16_t* const out = bounds.fields + bounds.field_count;
  _mm512_storeu_si512(out, thirty_two_ends<0>(offset, kept_before_bounded));
  if (std::popcount(window.bounded) > 32)
    _mm512_storeu_si512(out + 32, thirty_two_ends<1>(offset, kept_before_bounded));

  // The kept bytes, packed down to the write cursor.
  const int kept_count = std::popcount(window.kept);
  _mm512_mask_storeu_epi8(w, _bzhi_u64(~0ULL, static_cast<unsigned>(kept_count)),
                          _mm512_maskz_compress_epi8(window.kept, bytes));
  w += kept_count;
  return close_window(p, window, crs, start, record_open, bounds);
}
#endif

// How far the reading goes between two looks for text to give back (a huge page).
constexpr std::size_t DISCARD_STEP = std::size_t{2} << 20;

// The reader: windows read by `read_window` (read_window_avx2 or read_window_avx512, nullptr in
// the portable form) where the text leaves room for one, else steps.
template <auto read_window>
[[gnu::always_inline]] inline Records read_records(Bytes text, char delimiter) {
  char* const base = text.data();
  const char* p = base;
  const char* const end = base + text.size();
  char* w = base;

  // Every field but a record's first follows a delimiter, and every record ends at a line break
  // or the end, so there are at most size + 1 fields; only the pages used are ever touched.
  ShortOffsets field_ends(text.size() + 2);
  Offsets record_fields(std::min(text.size() + 2, MAX_ROWS + 3));
  Offsets record_starts(record_fields.capacity());
  std::vector<LongField> long_fields;
  std::vector<std::uint32_t> long_records;
  Bounds bounds{field_ends.data(), 0, record_fields.data(), record_starts.data(), 0, &long_fields,
                &long_records};
  bounds.fields[bounds.field_count++] = 0;
  bounds.starts[bounds.record_count] = 0;
  bounds.records[bounds.record_count++] = 0;

  // Text that the read cursor has passed and the write cursor can no longer reach (it gains at
  // most the bytes left to read) is given back each time the reading passes another huge page:
  // a file of mostly delimiters, whose field texts take little room, then holds little more than
  // its field ends at its peak.
  std::size_t next_discard = DISCARD_STEP;

  FieldEnd field_end(delimiter);
  bool record_open = false;  // a window ended after a delimiter: `p` begins a record's next field
  while (p < end) {
    if (const auto done = static_cast<std::size_t>(p - base); done >= next_discard) [[unlikely]] {
      text.discard(static_cast<std::size_t>(w - base) + static_cast<std::size_t>(end - p) + 64,
                   done);
      next_discard = done + DISCARD_STEP;
    }
    if constexpr (!std::is_null_pointer_v<decltype(read_window)>) {
      if (end - p >= WINDOW_ROOM) {
        const char* next = read_window(p, base, w, delimiter, record_open, bounds);
        if (next != p) {
          p = next;
          continue;
        }
      }
    }
    if (!record_open && (*p == '\r' || *p == '\n'))
      p = line_break(p, end);  // a blank line: a record with no fields
    else
      p = fields_of_record(p, end, base, w, delimiter, field_end, bounds);
    end_record(bounds, static_cast<std::size_t>(w - base));
    record_open = false;
  }

  field_ends.resize(bounds.field_count);
  record_fields.resize(bounds.record_count);
  record_starts.resize(bounds.record_count);
  const std::size_t read_size = text.size();
  text.resize(static_cast<std::size_t>(w - base));
  // The records are kept as long as their table. When most of the text went to delimiters,
  // quotes and line breaks, the unused part goes back to the system (256 empty columns to
  // XLSX: about 10 MiB less at the peak). A smaller loss is kept: giving pages back costs
  // inspection more than it saves (0.2-0.9 ms for each buffer on the 10 MB inputs).
  if (text.size() < read_size / 2) text.shrink_to_fit();
  return Records(RecordsStorage{std::move(text), std::move(field_ends), std::move(record_fields),
                                std::move(record_starts), std::move(long_fields),
                                std::move(long_records)});
}

Records read_csv_portable(Bytes text, char delimiter) {
  return read_records<nullptr>(std::move(text), delimiter);
}
#if TESSARY_AVX2
TESSARY_AVX2_TARGET Records read_csv_avx2(Bytes text, char delimiter) {
  return read_records<read_window_avx2>(std::move(text), delimiter);
}
#endif
#if TESSARY_AVX512
TESSARY_AVX512_TARGET Records read_csv_avx512(Bytes text, char delimiter) {
  return read_records<read_window_avx512>(std::move(text), delimiter);
}
#endif

constexpr FormTable<Records (*)(Bytes, char)> READERS {
  read_csv_portable,
#if TESSARY_AVX2
      read_csv_avx2,
#else
      nullptr,
#endif
#if TESSARY_AVX512
      read_csv_avx512
#else
      nullptr
#endif
};

}  // namespace

Records read_csv(Bytes text, char delimiter) {
  return READERS.chosen()(std::move(text), delimiter);
}

}  // namespace tessary
