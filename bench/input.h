// Deterministic benchmark inputs: realistic CSV files of about 10 MB, the same bytes on every run.
//
// Three kinds of file, all UTF-8 without a byte-order mark, comma-delimited, CR LF line ends:
// - standard: 20 columns of Portuguese business data (leading-zero ids, 9-digit tax numbers,
//   16-20 digit references, PT decimals, dates, accented names and cities, '+' phone numbers,
//   free text with commas, doubled quotes and a few embedded LF / CR LF line breaks, a few
//   fields with surrounding spaces, rare '=' cells, empty fields);
// - wide: 256 columns of short values;
// - sparse: 256 columns in which nearly every field is empty.
// Two more are the worst cases of an export, semicolon-delimited, header "c1" to "c256":
// - empty_columns: 256 columns all empty but the first (the record's number), so that nearly
//   every byte ends a field and every field becomes a cell of its own in a workbook;
// - pt_decimals: 256 columns of PT decimals ("<number>,5", then "1,5"), all of them named as
//   decimal columns (decimal_columns), so that an export rewrites every field.
// Along with the bytes the generator returns what an inspection must find in them, so a benchmark
// can check its result before it is timed. No file ever holds a structural error: every record
// has the header's field count and starts with a unique id, so only warnings are expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::bench {

enum class Variant { standard, wide, sparse, empty_columns, pt_decimals };

inline constexpr Variant VARIANTS[] = {Variant::standard, Variant::wide, Variant::sparse};
inline constexpr Variant WORST_CASES[] = {Variant::empty_columns, Variant::pt_decimals};

// Files stay below this size, well under the 10 MiB read limit.
inline constexpr std::size_t DEFAULT_SIZE = 10'000'000;

std::string_view variant_name(Variant variant);

// The warnings an inspection must count, per code. The files hold no error, no control
// character, no overlong cell and no duplicate record.
struct ExpectedIssues {
  std::uint64_t surrounding_whitespace = 0;
  std::uint64_t formula_like = 0;
  std::uint64_t leading_zero = 0;
  std::uint64_t long_identifier = 0;
  std::uint64_t total() const {
    return surrounding_whitespace + formula_like + leading_zero + long_identifier;
  }
};

struct Input {
  Variant variant;
  char delimiter = ',';
  std::string bytes;        // the whole file
  std::size_t records = 0;  // header included
  std::size_t columns = 0;  // fields in every record
  std::size_t quoted = 0;   // fields written in quotes
  std::size_t line_breaks_in_fields = 0;
  ExpectedIssues issues;
  std::size_t fields() const { return records * columns; }
};

// Generates `variant` with as many records as fit in `max_size` bytes (at most 100,000 data
// records). The same arguments always give the same bytes.
Input generate(Variant variant, std::size_t max_size = DEFAULT_SIZE);

// FNV-1a 64 of `bytes`, to tell at a glance that two runs read the same input.
std::uint64_t fnv1a64(std::string_view bytes);

// Header names of the standard file's PT decimal columns, for the transform benchmarks.
std::vector<std::string> standard_decimal_columns();
// The decimal columns an export of `variant` names: those of the standard file, every column of
// pt_decimals, none for the others.
std::vector<std::string> decimal_columns(Variant variant);

// Appends `field` as the generator writes it: in double quotes, with inner quotes doubled, when
// it holds a comma, a double quote, a CR or an LF; bare otherwise. Joining a record's fields so
// with commas and ending it with CR LF gives back the generated line exactly.
void append_field(std::string& out, std::string_view field);

// A new temporary directory for the inputs as files; it is removed with its files at the end.
class InputFiles {
 public:
  InputFiles();
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  ~InputFiles();
  // Writes `input` to DIR/<variant>.csv and returns the path; throws std::runtime_error on failure.
  std::filesystem::path write(const Input& input) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace tessary::bench
