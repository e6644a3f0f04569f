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
// back: one scan of the whole record tells whether any of them needs quotes, which most records
// do not. Fields replaced by the transform are taken from the records' list of replacements.
#include "tessary/csv_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "tessary/checks.h"
#include "tessary/errors.h"
#include "tessary/internal/new_file.h"
#include "tessary/internal/save_calls.h"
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

// The largest output a record of `fields` fields and `text` bytes could give: per field a
// delimiter, an apostrophe, two quotes and each of its bytes doubled, then CR LF.
std::size_t record_bound(std::size_t fields, std::size_t text) {
  return 4 * fields + 2 * text + CRLF.size();
}

// The largest output the records could give, the byte-order mark included.
std::size_t output_bound(const Records& records) {
  std::size_t text = records.replacements().text_bytes();
  for (std::size_t r = 0; r < records.size(); ++r) text += records.record_text(r).size();
  return BOM.size() + records.size() * CRLF.size() + 4 * records.total_fields() + 2 * text;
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

// A record none of whose fields is replaced, the most common kind: each field is followed by
// the delimiter, and the last delimiter is taken back. With `AllBare`, no field needs quotes and
// none is tested.
template <bool AllBare>
char* put_unreplaced_record(char* out, const RecordFields& fields, char delimiter,
                            const QuoteTest& test, bool neutralize) {
  if (fields.size() == 0) return out;
  for_each_field(fields, [&](const char* field, std::size_t length) {
    if (length != 0) {  // many fields are empty
      const bool apostrophe = neutralize && is_formula_like(field, length);
      if (!AllBare && test.needs_quotes({field, length})) {
        out = put_quoted(out, {field, length}, apostrophe);
      } else {
        if (apostrophe) *out++ = '\'';
        out = put(out, {field, length});
      }
    }
    *out++ = delimiter;
    return true;
  });
  return out - 1;
}

// The record and its CR LF. Without `neutralize` the guard has passed: no field is formula-like.
char* put_record(char* out, RecordFields& fields, char delimiter, const QuoteTest& test,
                 bool neutralize) {
  if (fields.single_empty()) return put(out, "\"\"\r\n");
  const bool all_bare = fields.all_bare(test);
  if (!fields.has_replacements()) {
    out = all_bare ? put_unreplaced_record<true>(out, fields, delimiter, test, neutralize)
                   : put_unreplaced_record<false>(out, fields, delimiter, test, neutralize);
    return put(out, CRLF);
  }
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
  buffer.append(BOM);
  RecordWalk walk(records);
  for (std::size_t r = 0; r < records.size(); ++r) {
    RecordFields fields = walk.record(r);
    const std::size_t bound = record_bound(fields.size(), fields.text_bytes());
    if (buffer.capacity() - buffer.size() < bound) {
      flush(buffer);
      if (buffer.capacity() < bound) buffer.grow(bound);
    }
    char* end = put_record(buffer.data() + buffer.size(), fields, delimiter, test, neutralize);
    buffer.resize(static_cast<std::size_t>(end - buffer.data()));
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
