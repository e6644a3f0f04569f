// The writer makes one pass over the records into a buffer, record by record, each written only
// where the buffer has room for the largest output it could give (every field quoted, prefixed
// and made of double quotes). csv_bytes sizes its buffer for the whole output: its pages are
// mapped but not touched until written, so the unused rest costs address space only. save_csv
// writes through one buffer of CSV_CHUNK bytes, reused: a chunk goes to the new file and into the
// digest whenever the next record might not fit, so the output is never held whole and the
// kernel copies from pages already touched (one 10 MB write of fresh pages cost the standard
// file 17 to 19 ms, more than building the text).
//
// The formula guard is a pass of its own before any output, so that a refusal comes before a
// file is made; the writing pass then looks for formula-like fields only to neutralize them.
//
// Fields are read straight from the records' shared text, where a record's fields lie back to
// back: one vector scan of the whole record marks the bytes that force quotes, and each field
// then looks up its own marks instead of scanning itself (see "The common record" below).
// Fields replaced by the transform are taken from the records' list of replacements, field by
// field.
#include "tessary/csv_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tessary/checks.h"
#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/internal/new_file.h"
#include "tessary/internal/save_calls.h"
#include "tessary/internal/vector_avx2.h"
#include "tessary/internal/vector_avx512.h"
#include "tessary/internal/vector_forms.h"
#include "tessary/sha256.h"

namespace tessary {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view CRLF = "\r\n";

constexpr std::uint64_t spread(char c) {
  return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

// Non-zero exactly when some byte of `x` is zero.
constexpr std::uint64_t has_zero_byte(std::uint64_t x) {
  return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

// The bytes that force a field into quotes: the delimiter, the double quote, CR and LF.
class QuoteTest {
 public:
  explicit QuoteTest(char delimiter) : delimiters_(spread(delimiter)) {
    for (char c : {delimiter, '"', '\r', '\n'}) forces_[static_cast<unsigned char>(c)] = 1;
  }

  bool needs_quotes(std::string_view text) const {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {  // eight bytes at a time
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (has_zero_byte(word ^ delimiters_) | has_zero_byte(word ^ QUOTES) |
          has_zero_byte(word ^ CRS) | has_zero_byte(word ^ LFS))
        return true;
    }
    std::uint8_t any = 0;
    for (; i < n; ++i) any |= forces_[static_cast<unsigned char>(p[i])];
    return any != 0;
  }

 private:
  static constexpr std::uint64_t QUOTES = spread('"');
  static constexpr std::uint64_t CRS = spread('\r');
  static constexpr std::uint64_t LFS = spread('\n');
  std::uint64_t delimiters_;
  std::array<std::uint8_t, 256> forces_{};
};

// The fields of one record, read in order; replacements [`begin`, `end`) of `replaced` are its
// own.
class RecordFields {
 public:
  RecordFields(const Records& records, std::size_t r, const FieldReplacements& replaced,
               std::size_t begin, std::size_t end)
      : text_(records.record_text(r)),
        bounds_(records.field_bounds(r)),
        first_(records.first_field(r)),
        replaced_(replaced),
        next_(begin),
        end_(end) {}

  std::size_t size() const { return bounds_.size() - 1; }
  // Field `i`; the fields must be asked for in order, from 0, each once.
  std::string_view next(std::size_t i) {
    if (next_ != end_ && replaced_.index(next_) == first_ + i) [[unlikely]]
      return replaced_.text(next_++);
    const std::uint32_t begin = bounds_[i];
    return {text_.data() + begin, bounds_[i + 1] - begin};
  }
  // Written as two double quotes: a bare empty line would read back as a record with no fields.
  bool single_empty() const {
    return size() == 1 && (next_ == end_ ? text_.empty() : replaced_.text(next_).empty());
  }
  // Whether some of its fields are replaced; when none is, its fields are text() split at
  // bounds().
  bool has_replacements() const { return next_ != end_; }
  std::string_view text() const { return text_; }
  const FieldBounds& bounds() const { return bounds_; }
  // The bytes of its fields' texts, replacements included.
  std::size_t text_bytes() const {
    std::size_t bytes = text_.size();
    for (std::size_t i = next_; i != end_; ++i) bytes += replaced_.text(i).size();
    return bytes;
  }
  // True when it is known without looking at each field that none needs quotes: the record's
  // original text needs none, nor do the texts replacing some of it.
  bool all_bare(const QuoteTest& test) const {
    if (test.needs_quotes(text_)) return false;
    for (std::size_t i = next_; i != end_; ++i)
      if (test.needs_quotes(replaced_.text(i))) return false;
    return true;
  }

 private:
  std::string_view text_;
  FieldBounds bounds_;
  std::size_t first_;
  const FieldReplacements& replaced_;
  std::size_t next_;
  std::size_t end_;
};

// Walks the records in order, handing each its share of the replaced fields.
class RecordWalk {
 public:
  explicit RecordWalk(const Records& records)
      : records_(records), replaced_(records.replacements()) {}

  RecordFields record(std::size_t r) {
    const std::size_t begin = next_;
    const std::size_t end_field = records_.first_field(r) + records_.field_count(r);
    while (next_ < replaced_.size() && replaced_.index(next_) < end_field) ++next_;
    return RecordFields(records_, r, replaced_, begin, next_);
  }

 private:
  const Records& records_;
  const FieldReplacements& replaced_;
  std::size_t next_ = 0;
};

// Stores run up to this many bytes past what they mean to write (see put_marked_record).
constexpr std::size_t OVERSTORE = 32;
// The delimiter, as many times as one store writes.
using Delimiters = std::array<char, OVERSTORE>;

// The largest output a record of `fields` fields and `text` bytes could give: per field a
// delimiter, an apostrophe, two quotes and each of its bytes doubled, then CR LF.
std::size_t record_bound(std::size_t fields, std::size_t text) {
  return 4 * fields + 2 * text + CRLF.size();
}

// The largest output the records could give, the byte-order mark included.
std::size_t output_bound(const Records& records) {
  std::size_t text = records.replacements().text_bytes();
  for (std::size_t r = 0; r < records.size(); ++r) text += records.record_text(r).size();
  return BOM.size() + records.size() * CRLF.size() + 4 * records.total_fields() + 2 * text +
         OVERSTORE;
}

[[noreturn]] void refuse_formulas() {
  throw value_error(
      "CSV contains cells that may be interpreted as formulas. Use text XLSX or enable explicit "
      "apostrophe prefixes.");
}

// Most fields are short: they are copied as two overlapping words rather than by a call, which
// took the standard file's CSV from 67.8 to 66.4 million instructions.
char* put(char* out, std::string_view text) {
  const char* in = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n > 16) {
    std::memcpy(out, in, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
  }
  return out + n;
}

// The field in double quotes, each of its own doubled, with the apostrophe inside the quotes.
char* put_quoted(char* out, std::string_view field, bool apostrophe) {
  *out++ = '"';
  if (apostrophe) *out++ = '\'';
  for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
    out = put(out, field.substr(0, quote + 1));
    *out++ = '"';
    field.remove_prefix(quote + 1);
  }
  out = put(out, field);
  *out++ = '"';
  return out;
}

// The first bytes a formula-like field can begin with: the four formula characters and the four
// that formula_like skips. Any other first byte rules it out without a call.
constexpr std::array<bool, 256> FORMULA_STARTS = [] {
  std::array<bool, 256> starts{};
  for (char c : {'=', '+', '-', '@', ' ', '\t', '\r', '\n'})
    starts[static_cast<unsigned char>(c)] = true;
  return starts;
}();

bool is_formula_like(const char* field, std::size_t length) {
  return length != 0 && FORMULA_STARTS[static_cast<unsigned char>(*field)] &&
         formula_like({field, length});
}

// Calls `use` with each field of a record that has no replacements, in order, as a pointer and a
// length; stops at the first for which it returns false.
template <class Use>
void for_each_field(const RecordFields& fields, Use&& use) {
  const char* text = fields.text().data();
  const std::size_t n = fields.size();
  fields.bounds().visit([&](auto bounds) {
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t end = bounds[i + 1];
      if (!use(text + begin, end - begin)) return;
      begin = end;
    }
  });
}

// The record and its CR LF, field by field: the general way, for records with replaced fields,
// of 64 KiB or more or at the very end of the text. Without `neutralize` the guard has passed: no
// field is formula-like.
char* put_record(char* out, RecordFields& fields, char delimiter, const QuoteTest& test,
                 bool neutralize) {
  if (fields.single_empty()) return put(out, "\"\"\r\n");
  const bool all_bare = fields.all_bare(test);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) *out++ = delimiter;
    const std::string_view field = fields.next(i);
    const bool apostrophe = neutralize && formula_like(field);
    if (!all_bare && test.needs_quotes(field)) {
      out = put_quoted(out, field, apostrophe);
    } else {
      if (apostrophe) *out++ = '\'';
      out = put(out, field);
    }
  }
  return put(out, CRLF);
}

// --- The common record: none of its fields replaced, less than 64 KiB of text ---
//
// Such a record is marked first (vector forms, csv_marks_vector.h): which bytes of its text force
// quotes and which are double quotes, and for a record of mostly empty fields, which fields are
// filled. Then its fields are written without a jump on what they hold: each is copied OVERSTORE
// bytes at a time, whatever its length, with an opening and a closing quote that the output keeps
// only when one of its bytes forces quotes; the delimiters after a field (a whole run of them after
// each filled field of a mostly empty record) are stored OVERSTORE at a time. Every store begins
// where the output has reached, so what it writes past the field or the run is written over by what
// comes next; the buffer keeps OVERSTORE bytes of room past a record for the last. Only a field
// holding a double quote or, neutralizing, whose first byte may begin a formula, takes a jump to
// be written with care. The wide file's fields (0 to 6 bytes, every sixth or so in quotes)
// mispredicted one and a half jumps each in the field-by-field writer.

// A record to be marked: its text and its fields' 16-bit ends, and the ends of the arrays they
// lie in, which no load reaches.
struct RecordSpan {
  const char* text;
  std::size_t bytes;
  const char* text_end;
  const std::uint16_t* ends;  // fields + 1 entries
  std::size_t fields;
  const std::uint16_t* ends_end;
};

// Bit i of `forcing` for each byte i of the text that forces quotes (the delimiter, '"', CR, LF),
// of `quotes` for each '"'; bit 2f of `filled` for each filled field f. Bits past the record's are
// unspecified.
struct RecordMarks {
  std::array<unsigned char, (1 << 16) / 8 + 16> forcing;
  std::array<unsigned char, (1 << 16) / 8 + 16> quotes;
  std::array<unsigned char, MAX_COLUMNS / 4 + 16> filled;
};

// Eight bytes at a time, each byte's mark its own (no borrow from the byte below).
std::uint64_t zero_bytes(std::uint64_t x) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & LOW7) + LOW7) | x) & ~LOW7;
}

// The high bit of each of the eight bytes, gathered into one byte, the first byte's lowest.
std::uint8_t high_bits(std::uint64_t x) {
  return static_cast<std::uint8_t>(((x >> 7) * 0x0102040810204080ULL) >> 56);
}

// The marks without vectors: marks the bytes of the record's text, returns whether any forces
// quotes.
bool mark_bytes_portable(const RecordSpan& record, char delimiter, RecordMarks& marks) {
  const char* text = record.text;
  const std::uint64_t delimiters = spread(delimiter);
  std::uint8_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= record.bytes; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    const std::uint64_t quotes = zero_bytes(word ^ spread('"'));
    const std::uint64_t forcing = quotes | zero_bytes(word ^ delimiters) |
                                  zero_bytes(word ^ spread('\r')) | zero_bytes(word ^ spread('\n'));
    marks.quotes[i / 8] = high_bits(quotes);
    marks.forcing[i / 8] = high_bits(forcing);
    any |= marks.forcing[i / 8];
  }
  if (i < record.bytes) {
    std::uint8_t quotes = 0, forcing = 0;
    for (std::size_t j = i; j < record.bytes; ++j) {
      const char c = text[j];
      quotes |= static_cast<std::uint8_t>(c == '"') << (j - i);
      forcing |= static_cast<std::uint8_t>(c == delimiter || c == '"' || c == '\r' || c == '\n')
                 << (j - i);
    }
    marks.quotes[i / 8] = quotes;
    marks.forcing[i / 8] = forcing;
    any |= forcing;
  }
  return any != 0;
}

void mark_filled_portable(const RecordSpan& record, RecordMarks& marks) {
  for (std::size_t f = 0; f < record.fields; f += 32) {
    std::uint64_t word = 0;
    for (std::size_t i = f; i < std::min(f + 32, record.fields); ++i)
      word |= static_cast<std::uint64_t>(record.ends[i] != record.ends[i + 1]) << 2 * (i - f);
    std::memcpy(marks.filled.data() + f / 4, &word, sizeof word);
  }
}

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// `count` delimiters, stored OVERSTORE at a time (at least once).
char* put_delimiters(char* out, std::size_t count, const Delimiters& delimiters) {
  std::size_t i = 0;
  do {
    std::memcpy(out + i, delimiters.data(), OVERSTORE);
    i += OVERSTORE;
  } while (i < count);
  return out + count;
}

// The `n` bytes at `in`, OVERSTORE at a time: at least OVERSTORE are read and written.
char* put_over(char* out, const char* in, std::size_t n) {
  std::size_t i = 0;
  do {
    std::memcpy(out + i, in + i, OVERSTORE);
    i += OVERSTORE;
  } while (i < n);
  return out + n;
}

// A field that may need quotes or an apostrophe.
char* put_with_care(char* out, std::string_view field, bool quotes, bool neutralize) {
  const bool apostrophe = neutralize && formula_like(field);
  if (quotes) return put_quoted(out, field, apostrophe);
  if (apostrophe) *out++ = '\'';
  return put(out, field);
}

// Field [begin, begin + n) of a marked record's text. With `Forcing`, some byte of the record
// forces quotes.
template <bool Neutralize, bool Forcing>
[[gnu::always_inline]] inline char* put_marked_field(char* out, const char* text,
                                                     std::uint32_t begin, std::size_t n,
                                                     const RecordMarks& marks,
                                                     const QuoteTest& test) {
  const char* field = text + begin;
  std::uint64_t forced = 0, quotes = 0;
  if constexpr (Forcing) {
    constexpr std::size_t IN_ONE_WORD = 57;  // bits from any bit of a byte, in an 8-byte load
    if (n >= IN_ONE_WORD) [[unlikely]]
      return put_with_care(out, {field, n}, test.needs_quotes({field, n}), Neutralize);
    const std::uint64_t in_field = (std::uint64_t{1} << n) - 1;
    forced = (load_word(marks.forcing.data() + begin / 8) >> (begin % 8)) & in_field;
    quotes = (load_word(marks.quotes.data() + begin / 8) >> (begin % 8)) & in_field;
  }
  // An empty field's first byte is the next field's, or one after the record's text.
  const bool maybe_formula =
      Neutralize & (n != 0) & FORMULA_STARTS[static_cast<unsigned char>(*field)];
  if ((quotes != 0) | maybe_formula) [[unlikely]]
    return put_with_care(out, {field, n}, forced != 0, Neutralize);
  const std::size_t quoted = forced != 0;
  *out = '"';
  out = put_over(out + quoted, field, n);
  *out = '"';
  return out + quoted;
}

// Every field of a marked record, each followed by the delimiter, the last taken back.
template <bool Neutralize, bool Forcing>
[[gnu::always_inline]] inline char* put_every_field(char* out, const char* text, ShortBounds bounds,
                                                    std::size_t fields, const RecordMarks& marks,
                                                    char delimiter, const QuoteTest& test) {
  std::uint32_t begin = 0;
  for (std::size_t f = 0; f < fields; ++f) {
    const std::uint32_t end = bounds[f + 1];
    out = put_marked_field<Neutralize, Forcing>(out, text, begin, end - begin, marks, test);
    *out++ = delimiter;
    begin = end;
  }
  return out - 1;
}

// The filled fields of a marked record, with the runs of delimiters between them: for records
// of mostly empty fields.
template <bool Neutralize, bool Forcing>
[[gnu::always_inline]] inline char* put_filled_fields(char* out, const char* text,
                                                      ShortBounds bounds, std::size_t fields,
                                                      const RecordMarks& marks,
                                                      const Delimiters& delimiters,
                                                      const QuoteTest& test) {
  std::size_t last = 0;  // the field after which the delimiters are yet to be written
  for (std::size_t first = 0; first < fields; first += 32) {
    std::uint64_t filled = load_word(marks.filled.data() + first / 4);
    if (fields - first < 32) filled &= (std::uint64_t{1} << 2 * (fields - first)) - 1;
    for (; filled != 0; filled &= filled - 1) {
      const std::size_t f = first + static_cast<std::size_t>(std::countr_zero(filled)) / 2;
      out = put_delimiters(out, f - last, delimiters);
      last = f;
      const std::uint32_t begin = bounds[f];
      out = put_marked_field<Neutralize, Forcing>(out, text, begin, bounds[f + 1] - begin, marks,
                                                  test);
    }
  }
  return put_delimiters(out, fields - 1 - last, delimiters);
}

// The record's fields, through the marks, and its CR LF: records of less than a byte of text per
// field have most fields empty and are written by their filled fields.
template <bool Neutralize, bool Forcing>
[[gnu::always_inline]] inline char* put_marked_record(char* out, const RecordSpan& record,
                                                      ShortBounds bounds, const RecordMarks& marks,
                                                      const Delimiters& delimiters,
                                                      const QuoteTest& test) {
  out = record.bytes >= record.fields
            ? put_every_field<Neutralize, Forcing>(out, record.text, bounds, record.fields, marks,
                                                   delimiters[0], test)
            : put_filled_fields<Neutralize, Forcing>(out, record.text, bounds, record.fields, marks,
                                                     delimiters, test);
  return put(out, CRLF);
}

// The record of 1 to MAX_COLUMNS fields, none replaced, not one empty field, whose text has
// OVERSTORE readable bytes after it, and its CR LF; the output must have room for the record
// and OVERSTORE more. Built once per form with that form's marks: inlined into it, the writing
// takes the form's instructions too (BMI2's shifts and masks in the vector forms).
template <auto MarkBytes, auto MarkFilled>
[[gnu::always_inline]] inline char* put_common_record_with(char* out, const RecordSpan& record,
                                                           ShortBounds bounds, bool neutralize,
                                                           RecordMarks& marks,
                                                           const Delimiters& delimiters,
                                                           const QuoteTest& test) {
  const bool forcing = record.bytes != 0 && MarkBytes(record, delimiters[0], marks);
  if (record.bytes < record.fields) MarkFilled(record, marks);
  if (neutralize)
    return forcing ? put_marked_record<true, true>(out, record, bounds, marks, delimiters, test)
                   : put_marked_record<true, false>(out, record, bounds, marks, delimiters, test);
  return forcing ? put_marked_record<false, true>(out, record, bounds, marks, delimiters, test)
                 : put_marked_record<false, false>(out, record, bounds, marks, delimiters, test);
}

char* put_common_record_portable(char* out, const RecordSpan& record, ShortBounds bounds,
                                 bool neutralize, RecordMarks& marks, const Delimiters& delimiters,
                                 const QuoteTest& test) {
  return put_common_record_with<mark_bytes_portable, mark_filled_portable>(
      out, record, bounds, neutralize, marks, delimiters, test);
}

}  // namespace

#define TESSARY_VECTOR_TEXT "tessary/internal/csv_marks_vector.h"
#include "tessary/internal/in_each_vector_form.h"

namespace {

using CommonRecordWriter = char* (*)(char*, const RecordSpan&, ShortBounds, bool, RecordMarks&,
                                     const Delimiters&, const QuoteTest&);
constexpr FormTable<CommonRecordWriter> COMMON_RECORD_WRITERS {
  put_common_record_portable,
#if TESSARY_AVX2
      avx2::put_common_record,
#else
      nullptr,
#endif
#if TESSARY_AVX512
      avx512::put_common_record
#else
      nullptr
#endif
};

// The formula guard: throws its value_error when a field of the records is formula-like.
void guard_formulas(const Records& records) {
  RecordWalk walk(records);
  for (std::size_t r = 0; r < records.size(); ++r) {
    RecordFields fields = walk.record(r);
    if (!fields.has_replacements()) {
      bool found = false;
      for_each_field(fields, [&found](const char* field, std::size_t length) {
        found = is_formula_like(field, length);
        return !found;
      });
      if (found) refuse_formulas();
      continue;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (formula_like(fields.next(i))) refuse_formulas();
  }
}

// Writes the byte-order mark and the records into `buffer`, handing it to `flush` whenever the
// next record might not fit in the room left, and once at the end; `flush` empties it. A record
// larger than the buffer grows it.
template <class Flush>
void write_csv(const Records& records, char delimiter, bool neutralize, Bytes& buffer,
               Flush&& flush) {
  const QuoteTest test(delimiter);
  Delimiters delimiters;
  delimiters.fill(delimiter);
  const CommonRecordWriter put_common_record = COMMON_RECORD_WRITERS.chosen();
  RecordMarks marks{};
  buffer.append(BOM);
  if (records.empty()) return flush(buffer);
  const std::string_view last_text = records.record_text(records.size() - 1);
  const char* const text_end = last_text.data() + last_text.size();
  const std::uint16_t* const ends_end = records.field_bounds(0).ends() + records.total_fields() + 1;
  RecordWalk walk(records);
  for (std::size_t r = 0; r < records.size(); ++r) {
    RecordFields fields = walk.record(r);
    const std::size_t bound = record_bound(fields.size(), fields.text_bytes()) + OVERSTORE;
    if (buffer.capacity() - buffer.size() < bound) {
      flush(buffer);
      if (buffer.capacity() < bound) buffer.grow(bound);
    }
    char* out = buffer.data() + buffer.size();
    const std::string_view text = fields.text();
    const std::size_t n = fields.size();
    const bool common = !fields.has_replacements() && n >= 1 && n <= MAX_COLUMNS &&
                        !fields.single_empty() &&
                        static_cast<std::size_t>(text_end - text.data()) >= text.size() + OVERSTORE;
    fields.bounds().visit([&](auto bounds) {
      if constexpr (std::is_same_v<decltype(bounds), ShortBounds>) {
        if (common) {
          const RecordSpan span{text.data(), text.size(), text_end, fields.bounds().ends(),
                                n,           ends_end};
          out = put_common_record(out, span, bounds, neutralize, marks, delimiters, test);
          return;
        }
      }
      out = put_record(out, fields, delimiter, test, neutralize);
    });
    buffer.resize(static_cast<std::size_t>(out - buffer.data()));
  }
  flush(buffer);
}

}  // namespace

Bytes csv_bytes(const Records& records, char delimiter, bool neutralize) {
  if (!neutralize) guard_formulas(records);
  Bytes bytes(output_bound(records));
  write_csv(records, delimiter, neutralize, bytes, [](Bytes&) {});
  return bytes;
}

std::string save_csv(const Records& records, char delimiter, bool neutralize,
                     std::string_view target,
                     const std::vector<std::filesystem::path>& protected_paths,
                     const FileCalls& calls) {
  if (!neutralize) guard_formulas(records);
  Sha256 digest;
  save_new_with(
      target, protected_paths,
      [&](NewFile& file) {
        Bytes buffer(CSV_CHUNK);
        write_csv(records, delimiter, neutralize, buffer, [&](Bytes& chunk) {
          digest.update(chunk.view());
          file.write_all(chunk.view());
          chunk.resize(0);
        });
      },
      calls);
  return digest.hex();
}

std::string save_csv(const Records& records, char delimiter, bool neutralize,
                     std::string_view target,
                     const std::vector<std::filesystem::path>& protected_paths) {
  return save_csv(records, delimiter, neutralize, target, protected_paths, FileCalls{});
}

}  // namespace tessary
