// The content checks run in one pass over the records, in the order their issues must appear.
//
// Speed comes from doing almost nothing for the common field. Each record's bytes are contiguous,
// so one word-at-a-time pass hashes the record (for duplicate detection) and at the same time
// learns whether it holds any byte below 0x20 or from 0xED up; only such records have their
// fields scanned byte by byte for characters XML 1.0 forbids. Every other test looks at the first
// and last bytes of a field through one class table, and reads further only when those bytes could
// start a finding.
#include "tessary/checks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tessary/constants.h"
#include "tessary/internal/record_set.h"
#include "tessary/internal/vector_avx2.h"
#include "tessary/internal/vector_avx512.h"
#include "tessary/internal/vector_forms.h"
#include "tessary/internal/vector_sse2.h"
#include "tessary/issue_codes.h"
#include "tessary/unicode.h"
#include "tessary/utf8.h"

namespace tessary {

namespace {

constexpr std::size_t EXCEL_CELL_UNITS = 32767;
// The lengths of the codes of digits worth a warning, in every walk's test: a long identifier
// has LONG_IDENTIFIER_DIGITS digits or more, a code with a leading zero LEADING_ZERO_LENGTH or
// more.
constexpr std::size_t LONG_IDENTIFIER_DIGITS = 16;
constexpr std::size_t LEADING_ZERO_LENGTH = 2;

// Byte classes.
enum : std::uint8_t {
  CONTROL = 1,        // a whole character XML 1.0 forbids (bytes below 0x20 but tab, LF, CR)
  MAY_FORBID = 2,     // 0xED may start a surrogate, 0xEF may start U+FFFE or U+FFFF
  ASCII_SPACE = 4,    // an ASCII whitespace character
  SPACE_LEAD = 8,     // 0xC2, 0xE1, 0xE2, 0xE3: may start non-ASCII whitespace
  NON_ASCII = 16,     // 0x80 and above: a last byte that needs its whole character decoded
  FORMULA_SKIP = 32,  // space, tab, CR, LF: passed over before a formula's first character
  FORMULA_MARK = 64,  // '=', '+', '-', '@'
  DIGIT = 128,        // '0' to '9'
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t c = 0;
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') c |= CONTROL;
    if (b == 0xED || b == 0xEF) c |= MAY_FORBID;
    if ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)) c |= ASCII_SPACE;
    if (b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3) c |= SPACE_LEAD;
    if (b >= 0x80) c |= NON_ASCII;
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') c |= FORMULA_SKIP;
    if (b == '=' || b == '+' || b == '-' || b == '@') c |= FORMULA_MARK;
    if (b >= '0' && b <= '9') c |= DIGIT;
    classes[static_cast<std::size_t>(b)] = c;
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> CLASSES = make_classes();

// Which field needs a look: the one rule every walk over the fields follows (the plain walk in
// check_field, the marked walk and the vector forms' masks). A field that is not empty does when
// its first byte's class is one of FIRST_ALWAYS, its last byte's one of LAST_INTEREST, or, in a
// data record, its first byte is a digit and it could be a code worth a warning
// (LONG_IDENTIFIER_DIGITS bytes or more, or LEADING_ZERO_LENGTH or more from a '0'); besides, when
// it could be too long for a cell or the record may hold a character XML 1.0 forbids.
constexpr std::uint8_t FIRST_ALWAYS = ASCII_SPACE | SPACE_LEAD | FORMULA_SKIP | FORMULA_MARK;
constexpr std::uint8_t LAST_INTEREST = ASCII_SPACE | NON_ASCII;
constexpr std::uint8_t FIRST_CODE = DIGIT;

std::uint8_t class_of(unsigned char b) { return CLASSES[b]; }

// The rule's tests of the first and last bytes, without a jump, given their classes, the first
// byte and the field's length.
[[gnu::always_inline]] inline bool bytes_need_look(std::uint8_t first, std::uint8_t last,
                                                   unsigned char lead, std::size_t n,
                                                   bool data_record) {
  const unsigned code =
      static_cast<unsigned>(data_record) & (static_cast<unsigned>(n >= LONG_IDENTIFIER_DIGITS) |
                                            ((lead == '0') & (n >= LEADING_ZERO_LENGTH)));
  return ((first & FIRST_ALWAYS) | (last & LAST_INTEREST) | (first & FIRST_CODE & (0U - code))) !=
         0;
}

#if TESSARY_AVX2
// The rule for the vector forms, which compare bytes with ranges: the runs of byte values whose
// class has one of `classes`, worked out from the class table when the program is built.
struct ByteRange {
  int low, high;
};

constexpr std::size_t range_count(std::uint8_t classes) {
  std::size_t count = 0;
  for (int b = 0; b < 256; ++b)
    if ((CLASSES[b] & classes) && (b == 0 || !(CLASSES[b - 1] & classes))) ++count;
  return count;
}

template <std::uint8_t classes>
constexpr std::array<ByteRange, range_count(classes)> ranges_of() {
  std::array<ByteRange, range_count(classes)> ranges{};
  std::size_t i = 0;
  for (int b = 0; b < 256; ++b) {
    if (!(CLASSES[b] & classes)) continue;
    if (b == 0 || !(CLASSES[b - 1] & classes)) ranges[i++] = {b, b};
    ranges[i - 1].high = b;
  }
  return ranges;
}

constexpr auto FIRST_ALWAYS_RANGES = ranges_of<FIRST_ALWAYS>();
constexpr auto LAST_INTEREST_RANGES = ranges_of<LAST_INTEREST>();
constexpr auto FIRST_CODE_RANGES = ranges_of<FIRST_CODE>();
#endif

bool forbidden_in_xml(const unsigned char* p, std::size_t n) {
  std::uint8_t seen = 0;
  for (std::size_t i = 0; i < n; ++i) seen |= class_of(p[i]);
  if (seen & CONTROL) return true;
  if (!(seen & MAY_FORBID)) return false;
  for (std::size_t i = 0; i + 2 < n; ++i) {
    if (p[i] == 0xED && p[i + 1] >= 0xA0) return true;                      // U+D800 to U+DFFF
    if (p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) return true;  // U+FFFE, U+FFFF
  }
  return false;
}

// Whether the field begins or ends with whitespace, given the classes of its first and last bytes.
bool surrounding_whitespace(std::string_view field, std::uint8_t first, std::uint8_t last) {
  auto p = reinterpret_cast<const unsigned char*>(field.data());
  std::size_t n = field.size();
  if ((first | last) & ASCII_SPACE) return true;
  if ((first & SPACE_LEAD) && leading_whitespace(field) != 0) return true;
  if (!(last & NON_ASCII)) return false;
  std::size_t start = n - 1;
  while (start > 0 && n - start < 4 && is_continuation_byte(field[start])) --start;
  return (class_of(p[start]) & SPACE_LEAD) && trailing_whitespace(field) != 0;
}

// The issues found: every one counted, the first `kept` kept. The counts are two integers
// until the end, where they become the log's counts in the order of their first issue: a file
// can hold hundreds of thousands of warnings, and counting each by its severity's name cost 14 of
// the 113 million instructions the checks took on the standard file.
class Findings {
 public:
  explicit Findings(std::size_t kept) : kept_(kept) {}
  void add(IssueCode code, std::uint32_t record, std::uint32_t column = 0) {
    const IssueCodeInfo& info = info_of(code);
    if (info.severity == Severity::error) {
      ++errors_;
    } else {
      if (warnings_ == 0 && errors_ == 0) warnings_first_ = true;
      ++warnings_;
    }
    if (log_.issues.size() < kept_) [[unlikely]]
      log_.issues.push_back(
          Issue{std::string(severity_name(info.severity)), std::string(info.code), record, column});
    log_.tally.add(code, column);
  }
  IssueLog finish() && {
    if (warnings_first_) log_.counts.add(SEVERITY_WARNING, warnings_);
    if (errors_ != 0) log_.counts.add(SEVERITY_ERROR, errors_);
    if (!warnings_first_ && warnings_ != 0) log_.counts.add(SEVERITY_WARNING, warnings_);
    return std::move(log_);
  }

 private:
  std::size_t kept_;
  IssueLog log_;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  bool warnings_first_ = false;
};

// Eight bytes at a time where there are eight (the fields tested are 16 or more bytes, or
// leading-zero codes, mostly 8 or more), which with the whitespace test given the classes already
// at hand saved 2.5 million instructions on the standard file. A byte is a digit when its high half
// is 3 and adding 6 keeps it so; once every high half is 3, no sum carries into the next byte.
bool all_digits(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t HIGH_HALVES = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr std::uint64_t THREES = 0x3030303030303030ULL;
  constexpr std::uint64_t SIXES = 0x0606060606060606ULL;
  auto digits = [](const unsigned char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return (w & HIGH_HALVES) == THREES && ((w + SIXES) & HIGH_HALVES) == THREES;
  };
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (!(class_of(p[i]) & DIGIT)) return false;
    return true;
  }
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (!digits(p + i)) return false;
  return digits(p + n - 8);
}

// Tests 1 to 6 for one non-empty field; `scan` is false when the record is known to hold no
// character XML 1.0 forbids.
// Inlined into both walks over the fields: left to the compiler, it is called out of line and the
// standard file's checks take 97 instead of 79 million instructions.
[[gnu::always_inline]] inline void check_field(std::string_view field, bool scan, bool data_record,
                                               std::uint32_t record, std::uint32_t column,
                                               Findings& log) {
  auto p = reinterpret_cast<const unsigned char*>(field.data());
  std::size_t n = field.size();
  if (scan && forbidden_in_xml(p, n)) log.add(IssueCode::control_character, record, column);
  if (n > EXCEL_CELL_UNITS && utf16_length(field) > EXCEL_CELL_UNITS)
    log.add(IssueCode::excel_cell_too_long, record, column);
  const std::uint8_t first = class_of(p[0]);
  const std::uint8_t last = class_of(p[n - 1]);
  // The rule's byte classes alone, the length left to the tests below: the plain walk predicts
  // this jump well, and the shorter test keeps the walk fast.
  if (!((first & (FIRST_ALWAYS | FIRST_CODE)) | (last & LAST_INTEREST))) return;
  if (((first & (ASCII_SPACE | SPACE_LEAD)) || (last & LAST_INTEREST)) &&
      surrounding_whitespace(field, first, last))
    log.add(IssueCode::surrounding_whitespace, record, column);
  if ((first & (FORMULA_MARK | FORMULA_SKIP)) && formula_like(field))
    log.add(IssueCode::formula_like, record, column);
  if (data_record && (first & FIRST_CODE) &&
      (n >= LONG_IDENTIFIER_DIGITS || (p[0] == '0' && n >= LEADING_ZERO_LENGTH)) &&
      all_digits(p, n)) {
    if (p[0] == '0') log.add(IssueCode::leading_zero, record, column);
    if (n >= LONG_IDENTIFIER_DIGITS) log.add(IssueCode::long_identifier, record, column);
  }
}

// The walks below take a record's boundaries as ShortBounds or, for a record of 64 KiB or more,
// as a pointer to them in full (records.h).

// The first field from `c` on that is not empty, or `fields` when there is none, given the
// record's `fields` + 1 boundaries. Boundaries never decrease, so the empty fields from `c` on
// are those that end where field `c` begins: they are found eight at a time with vector compares
// of the 16-bit ends (equal ends are equal boundaries), and an empty rest of the record at once.
// Against stepping field by field with strides of 16, this took the checks of the mostly-empty
// file from 95 to 84 million instructions.
template <class Bounds>
std::size_t filled_field(Bounds bounds, std::size_t c, std::size_t fields) {
  const std::uint32_t begin = bounds[c];
  if (bounds[fields] == begin) return fields;  // every field left is empty
#if TESSARY_SSE2
  if constexpr (std::is_same_v<Bounds, ShortBounds>) {
    const sse2::ByteVector begins = sse2::splat_16(bounds.ends[c]);
    for (; c + 8 <= fields; c += 8) {
      const sse2::ByteVector next = sse2::load(bounds.ends + c + 1);
      // Two bits per end, one per byte.
      const std::uint32_t equal = sse2::bit_mask(sse2::equal_16(next, begins));
      if (equal != 0xFFFF) return c + static_cast<std::size_t>(std::countr_one(equal)) / 2;
    }
  }
#endif
  while (bounds[c + 1] == begin) ++c;  // ends: bounds[fields] differs
  return c;
}

// The fields of one record that call for check_field, as one bit per field. A field does when it
// is not empty and its first byte could start whitespace, a formula or a code of digits worth a
// warning, its last byte could end whitespace, or it could be too long for a cell; or when the
// record may hold a character XML 1.0 forbids (`scan`). Each field is marked without a branch, so
// that the usual field, which needs nothing, costs no mispredicted jump; four empty fields in a
// row, which begin where the fourth ends, are passed over with one compare.
//
// Whether a field needs a look is a jump that the processor predicts well when records are short
// (the same columns need it in every record), so there a plain walk over the fields is faster;
// with many fields, as in the wide file, it mostly guesses wrong (1.6 million mispredicted jumps
// in a branch simulation, 0.16 million with marking). Marking first took the wide file's checks
// from 23.7 to 12.1 ms of CPU time (benchmark medians), but made the standard file's (20 fields)
// 11 % slower and the mostly-empty file's (256 fields, few filled) 22 %: so it serves records of
// MARKED_FIELDS fields or more (up to the reader's MAX_COLUMNS) with at least one byte of text
// per field.
constexpr std::size_t MARKED_FIELDS = 64;

class FieldsToCheck {
 public:
  template <class Bounds>
  FieldsToCheck(const char* base, Bounds bounds, std::size_t fields, bool scan, bool data_record) {
    // Indexes are clamped into the record's bytes (there is at least one), so that an empty
    // field reads a byte of its record and is then left unmarked.
    const std::uint32_t first_byte = bounds[0];
    const std::uint32_t last_byte = bounds[fields] - 1;
    auto mark = [&](std::size_t c) {
      const std::uint32_t begin = bounds[c];
      const std::uint32_t end = bounds[c + 1];
      const std::uint32_t n = end - begin;
      const auto lead = static_cast<unsigned char>(base[std::min(begin, last_byte)]);
      const std::uint8_t first = class_of(lead);
      const std::uint8_t last =
          class_of(static_cast<unsigned char>(base[std::max(end, first_byte + 1) - 1]));
      const bool want =
          bytes_need_look(first, last, lead, n, data_record) | (n > EXCEL_CELL_UNITS) | scan;
      words_[c / 64] |= static_cast<std::uint64_t>(want & (n != 0)) << (c % 64);
    };
    std::size_t c = 0;
    for (; c + 4 <= fields; c += 4) {
      if (bounds[c] == bounds[c + 4]) continue;
      mark(c);
      mark(c + 1);
      mark(c + 2);
      mark(c + 3);
    }
    for (; c < fields; ++c) mark(c);
  }

  // Calls `use(c)` for each field c marked, in order.
  template <class Use>
  void each(Use&& use) const {
    for (std::size_t i = 0; i < words_.size(); ++i)
      for (std::uint64_t w = words_[i]; w != 0; w &= w - 1)
        use(i * 64 + static_cast<std::size_t>(std::countr_zero(w)));
  }

 private:
  std::array<std::uint64_t, (MAX_COLUMNS + 63) / 64> words_{};
};

// The field tests of a record of many fields, on the fields marked for them. Kept out of line, so
// that the walk over short records stays as compact as before.
template <class Bounds>
[[gnu::noinline]] void check_marked_fields(const char* base, Bounds bounds, std::size_t fields,
                                           bool scan, bool data_record, std::uint32_t record,
                                           Findings& log) {
  FieldsToCheck(base, bounds, fields, scan, data_record).each([&](std::size_t c) {
    check_field({base + bounds[c], bounds[c + 1] - bounds[c]}, scan, data_record, record,
                static_cast<std::uint32_t>(c + 1), log);
  });
}

// The vector walks (check_fields_avx2, check_fields_avx512): the field tests of a record of many
// fields, with a byte of text per field, on the fields that call for check_field (those the rule
// marks), found 8 (AVX2) or 16 (AVX-512) at a time from their first and last bytes gathered, so
// that the usual field costs a share of a few vector instructions and no jump. One gather per
// group reads the 4 bytes from the one before each boundary, the last byte of one field and the
// first of the next: against two gathers, one for each side, the checks of the standard and wide
// files took 0.93 and 0.92 of their time with AVX-512, the wide file's 0.99 with AVX2 (medians of
// 16 paired rounds on one core). `base` must have 3 bytes before the record and 3 after it. The
// boundaries are the record's 16-bit ends less its first, widened to 32 bits. Each walk serves
// records of at least its own number of fields (FieldWalk): with AVX-512 16, where against the
// marked walk it took the checks of the wide file from 11.5 to 7.6 ms of CPU time, and against the
// plain walk those of the standard file (20 fields) from 6.78 to 6.43; with AVX2 MARKED_FIELDS,
// where the portable form would take the marked walk: on records of 20 fields it measured no faster
// than the plain walk (7.7-8.8 against 6.2-9.0 ms on the standard file). Benchmark medians.
#if TESSARY_AVX2
// The fields of `wanted` (one bit each, from field `c` on), through check_field.
[[gnu::always_inline]] inline void check_wanted(unsigned wanted, std::size_t c, const char* base,
                                                ShortBounds bounds, bool scan, bool data_record,
                                                std::uint32_t record, Findings& log) {
  for (unsigned bits = wanted; bits != 0; bits &= bits - 1) {
    const std::size_t f = c + static_cast<std::size_t>(std::countr_zero(bits));
    check_field({base + bounds[f], bounds[f + 1] - bounds[f]}, scan, data_record, record,
                static_cast<std::uint32_t>(f + 1), log);
  }
}
#endif

}  // namespace

// The rule's marks over the vector layer, one text (field_marks_vector.h) for both forms; what
// differs between them is how the boundaries and the bytes are loaded, masked lanes in AVX-512.
#define TESSARY_VECTOR_TEXT "tessary/internal/field_marks_vector.h"
#include "tessary/internal/in_each_vector_form.h"

namespace {

#if TESSARY_AVX2
// Eight boundaries from the 16-bit ends at `ends`, less `origin`.
TESSARY_AVX2_TARGET inline __m256i eight_bounds(const std::uint16_t* ends, __m128i origin) {
  return _mm256_cvtepu16_epi32(
      _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)), origin));
}

TESSARY_AVX2_TARGET void check_fields_avx2(const char* base, ShortBounds bounds, std::size_t fields,
                                           bool scan, bool data_record, std::uint32_t record,
                                           Findings& log) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lane_numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i origin = _mm_set1_epi16(static_cast<short>(bounds.origin));
  const auto* bytes = reinterpret_cast<const int*>(base);
  for (std::size_t c = 0; c < fields; c += 8) {
    const auto count = static_cast<int>(std::min<std::size_t>(fields - c, 8));
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane_numbers);
    // The last ends of a record come from a copy, so that no load reads past them.
    std::array<std::uint16_t, 9> tail;
    const std::uint16_t* at = bounds.ends + c;
    if (count < 8) {
      tail.fill(at[count]);
      std::copy(at, at + count + 1, tail.begin());
      at = tail.data();
    }
    const __m256i begins = eight_bounds(at, origin);
    const __m256i ends = eight_bounds(at + 1, origin);
    const __m256i n = _mm256_sub_epi32(ends, begins);
    const __m256i filled = _mm256_andnot_si256(_mm256_cmpeq_epi32(n, zero), lanes);
    const auto filled_bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(filled)));
    if (filled_bits == 0) continue;
    // The bytes on either side of each boundary: a field's first byte follows its begin, and its
    // last precedes the next field's begin, its own end. One gather instead of one per side, over
    // one lane more in a partial group, whose begin there is the group's last end (the copy's).
    const __m256i with_end = _mm256_cmpgt_epi32(_mm256_set1_epi32(count + 1), lane_numbers);
    const __m256i around = _mm256_mask_i32gather_epi32(
        zero, bytes, _mm256_sub_epi32(begins, _mm256_set1_epi32(1)), with_end, 1);
    // The last lane's last byte, in a full group (a partial group's comes from the lane after).
    int after = 0;
    if (count == 8) after = static_cast<unsigned char>(base[bounds[c + 8] - 1]);
    const __m256i first = _mm256_and_si256(_mm256_srli_epi32(around, 8), _mm256_set1_epi32(0xFF));
    const __m256i last =
        _mm256_and_si256(avx2::next_lanes({around}, after).v, _mm256_set1_epi32(0xFF));
    const unsigned marked = avx2::fields_marked({first}, {last}, {n}, data_record);
    check_wanted(scan ? filled_bits : marked & filled_bits, c, base, bounds, scan, data_record,
                 record, log);
  }
}
#endif

#if TESSARY_AVX512
// The boundaries from the 16-bit ends at `ends`, in the lanes of `lanes`, less `origin`. (The
// zero-masked forms, which do the same here, keep the compiler from taking the plain forms'
// undefined inputs for unset values.)
TESSARY_AVX512_TARGET inline __m512i sixteen_bounds(__mmask16 lanes, const std::uint16_t* ends,
                                                    __m256i origin) {
  const __m256i values =
      _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_loadu_epi16(lanes, ends), 0);
  return _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_sub_epi16(values, origin));
}

TESSARY_AVX512_TARGET void check_fields_avx512(const char* base, ShortBounds bounds,
                                               std::size_t fields, bool scan, bool data_record,
                                               std::uint32_t record, Findings& log) {
  const __m512i zero = _mm512_setzero_si512();
  const __m256i origin = _mm256_set1_epi16(static_cast<short>(bounds.origin));
  for (std::size_t c = 0; c < fields; c += 16) {
    const auto lanes = static_cast<__mmask16>(
        _bzhi_u32(0xFFFF, static_cast<unsigned>(std::min<std::size_t>(fields - c, 16))));
    // One boundary more than the lanes: the group's last end, where the next group begins.
    const auto with_end = static_cast<__mmask16>(lanes | (lanes + 1));
    const __m512i begins = sixteen_bounds(with_end, bounds.ends + c, origin);
    const __m512i ends = sixteen_bounds(lanes, bounds.ends + c + 1, origin);
    const __m512i n = _mm512_sub_epi32(ends, begins);
    const __mmask16 filled = _mm512_mask_cmpneq_epi32_mask(lanes, n, zero);
    if (filled == 0) continue;
    // The bytes on either side of each boundary: a field's first byte follows its begin, and its
    // last precedes the next field's begin, its own end. One gather instead of one per side.
    const __m512i around = _mm512_mask_i32gather_epi32(
        zero, with_end, _mm512_sub_epi32(begins, _mm512_set1_epi32(1)), base, 1);
    // The last lane's last byte, in a full group (a partial group's comes from the lane after).
    int after = 0;
    if (c + 16 <= fields) after = static_cast<unsigned char>(base[bounds[c + 16] - 1]);
    const __m512i first =
        _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, around, 8), _mm512_set1_epi32(0xFF));
    const __m512i last =
        _mm512_and_si512(avx512::next_lanes({around}, after).v, _mm512_set1_epi32(0xFF));
    const unsigned marked = avx512::fields_marked({first}, {last}, {n}, data_record);
    check_wanted(scan ? filled : marked & filled, c, base, bounds, scan, data_record, record, log);
  }
}
#endif

// The field tests of one record of some text in the portable form, and where no vector walk
// serves: the marked walk for records of many fields, else the plain walk.
template <class Bounds>
[[gnu::always_inline]] inline void check_fields_portable(const char* base, Bounds bounds,
                                                         std::size_t fields, std::size_t bytes,
                                                         bool scan, bool data_record,
                                                         std::uint32_t record, Findings& log) {
  if (fields >= MARKED_FIELDS && fields <= MAX_COLUMNS && bytes >= fields) {
    check_marked_fields(base, bounds, fields, scan, data_record, record, log);
    return;
  }
  for (std::size_t c = 0; c < fields; ++c) {
    if (bounds[c] == bounds[c + 1]) {
      c = filled_field(bounds, c, fields);
      if (c == fields) break;
    }
    const std::size_t begin = bounds[c];
    const std::size_t end = bounds[c + 1];
    check_field({base + begin, end - begin}, scan, data_record, record,
                static_cast<std::uint32_t>(c + 1), log);
  }
}

// A vector walk over the fields of a record of 16-bit ends, and the fewest fields it serves; none
// in the portable form.
struct FieldWalk {
  void (*walk)(const char* base, ShortBounds bounds, std::size_t fields, bool scan,
               bool data_record, std::uint32_t record, Findings& log);
  std::size_t fewest_fields;
  constexpr explicit operator bool() const { return walk != nullptr; }
};

constexpr FormTable<FieldWalk> FIELD_WALKS {
  {nullptr, 0},
#if TESSARY_AVX2
      {check_fields_avx2, MARKED_FIELDS},
#else
      {nullptr, 0},
#endif
#if TESSARY_AVX512
      {check_fields_avx512, 16}
#else
  {
    nullptr, 0
  }
#endif
};

// The header rule, shared by the checks and header_issue_columns: a heading is blank, or equal to
// another, once its surrounding whitespace is removed (and, for equality, under case folding).
bool blank_heading(std::string_view field) { return trim_whitespace(field).empty(); }
std::string heading_key(std::string_view field) { return case_fold(trim_whitespace(field)); }

void check_header(const Records& rows, Findings& log) {
  std::vector<std::string> keys;
  keys.reserve(rows.field_count(0));
  bool empty = false;
  for (std::string_view field : rows[0]) {
    empty = empty || blank_heading(field);
    keys.push_back(heading_key(field));
  }
  if (empty) log.add(IssueCode::empty_header, 1);
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
    log.add(IssueCode::duplicate_header, 1);
}

}  // namespace

IssueLog check_records(const Records& rows) { return check_records(rows, random_seed()); }

std::vector<std::size_t> header_issue_columns(const Records& rows, IssueCode code) {
  std::vector<std::size_t> columns;
  if (rows.empty()) return columns;
  const Records::Record header = rows[0];
  if (code == IssueCode::empty_header) {
    for (std::size_t c = 0; c < header.size(); ++c)
      if (blank_heading(header[c])) columns.push_back(c);
  } else if (code == IssueCode::duplicate_header) {
    std::map<std::string, std::vector<std::size_t>> keys;
    for (std::size_t c = 0; c < header.size(); ++c) keys[heading_key(header[c])].push_back(c);
    for (const auto& [key, equal] : keys)
      if (equal.size() > 1) columns.insert(columns.end(), equal.begin(), equal.end());
    std::sort(columns.begin(), columns.end());
  }
  return columns;
}

IssueLog check_records(const Records& rows, std::uint64_t seed, std::size_t kept) {
  Findings log(kept);
  if (rows.empty()) return std::move(log).finish();
  check_header(rows, log);

  const std::size_t header_fields = rows.field_count(0);
  const HashKey key(seed);
  RecordSet seen(rows, rows.size() - 1);
  // Records of many fields sit far apart in the boundary array, and the set's slots anywhere in
  // it: both are asked for ahead of their use (the next record is digested before this one's
  // fields are tested). Without the two prefetches the checks of the mostly-empty file took
  // 12 to 13.5 ms of CPU time instead of 8 to 11.6 (benchmark medians, load average 13); the
  // standard and wide files show no difference beyond the noise.
  const std::uint16_t* all_ends = rows.field_bounds(0).ends();
  constexpr std::size_t AHEAD = 8;
  RecordDigest next = digest_record(rows.record_text(0), rows.field_bounds(0), key);
  const FieldWalk vector_walk = FIELD_WALKS.chosen();
  const char* const all_text = rows.record_text(0).data();
  const std::string_view last_text = rows.record_text(rows.size() - 1);
  const auto text_size = static_cast<std::size_t>(last_text.data() + last_text.size() - all_text);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto record = static_cast<std::uint32_t>(r + 1);
    if (r + AHEAD < rows.size()) __builtin_prefetch(all_ends + rows.first_field(r + AHEAD));
    const FieldBounds bounds = rows.field_bounds(r);
    std::string_view text = rows.record_text(r);
    const RecordDigest digest = next;
    if (r + 1 < rows.size()) {
      next = digest_record(rows.record_text(r + 1), rows.field_bounds(r + 1), key);
      seen.prefetch(next.hash);
    }

    const std::size_t fields = bounds.size() - 1;
    if (fields != header_fields) log.add(IssueCode::column_count, record);
    if (r > 0 && seen.seen_before(r, digest.hash)) log.add(IssueCode::duplicate_record, record);

    if (text.empty()) continue;  // every field is empty: no field test can hold
    const char* base = text.data();
    bounds.visit([&](auto field_bounds) {
      if constexpr (std::is_same_v<decltype(field_bounds), ShortBounds>) {
        const auto start = static_cast<std::size_t>(base - all_text);
        if (vector_walk && fields >= vector_walk.fewest_fields && text.size() >= fields &&
            start >= 3 && start + text.size() + 3 <= text_size) {
          vector_walk.walk(base, field_bounds, fields, digest.suspect, r > 0, record, log);
          return;
        }
      }
      check_fields_portable(base, field_bounds, fields, text.size(), digest.suspect, r > 0, record,
                            log);
    });
  }
  return std::move(log).finish();
}

}  // namespace tessary
