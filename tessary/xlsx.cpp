// The worksheet is by far the largest part, and its XML is several times the size of the records
// (every empty field is a 70-byte cell), so it is never held whole: it is built in one small
// buffer and compressed chunk by chunk. xlsx_bytes keeps the compressed archive in memory;
// save_xlsx writes it to the new file as it comes, so that not even that is held.
//
// Per cell the writer copies three pieces that are computed once: the column's "<c r=\"AB",
// the row's "12\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" and the closing tags. Each is
// copied as a whole fixed-size slot (which compiles to a few vector moves) and the cursor then
// advances by its real length; the room reserved for a cell covers the slots.
#include "tessary/xlsx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessary/internal/new_file.h"
#include "tessary/internal/save_calls.h"
#include "tessary/internal/vector_sse2.h"
#include "tessary/internal/xlsx_parts.h"
#include "tessary/internal/zip.h"

namespace tessary {
namespace xlsx {
namespace {

constexpr std::string_view CONTENT_TYPES =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";

constexpr std::string_view PACKAGE_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view WORKBOOK =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)";

constexpr std::string_view WORKBOOK_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view CELL_OPEN = "<c r=\"";
constexpr std::string_view CELL_TYPE = "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
constexpr std::string_view CELL_CLOSE = "</t></is></c>";
constexpr std::string_view ROW_OPEN = "<row r=\"";
constexpr std::string_view ROW_CLOSE = "</row>";
constexpr std::size_t MAX_DIGITS = 10;  // record numbers fit in 32 bits
constexpr std::size_t MAX_LETTERS = 7;  // so do column numbers

constexpr std::size_t COLUMN_SLOT = 16;  // "<c r=\"" and the letters
constexpr std::size_t ROW_SLOT = 64;     // the record number and CELL_TYPE
constexpr std::size_t CLOSE_SLOT = 16;   // CELL_CLOSE
constexpr std::size_t CELL_ROOM = COLUMN_SLOT + ROW_SLOT + CLOSE_SLOT;
// A whole field takes at most 5 bytes per byte: an escaped underscore (7 bytes) is followed by
// "x" and a digit, which are copied. A part of a field can end just after an escaped underscore,
// whose "x" and digit are then in the next part: this much more than 5 bytes per byte.
constexpr std::size_t PIECE_SLACK = 8;
static_assert(PIECE_SLACK <= CELL_ROOM);
constexpr std::size_t ROW_ROOM = ROW_OPEN.size() + MAX_DIGITS + 2 + ROW_CLOSE.size();
static_assert(CELL_OPEN.size() + MAX_LETTERS <= COLUMN_SLOT);
static_assert(MAX_DIGITS + CELL_TYPE.size() <= ROW_SLOT);
static_assert(CELL_CLOSE.size() <= CLOSE_SLOT);
constexpr std::array<char, CLOSE_SLOT> CLOSE_SLOT_BYTES = [] {
  std::array<char, CLOSE_SLOT> slot{};
  for (std::size_t i = 0; i < CELL_CLOSE.size(); ++i) slot[i] = CELL_CLOSE[i];
  return slot;
}();
static_assert(CELL_ROOM + ROW_ROOM + WORKSHEET_HEAD.size() < MIN_WORKSHEET_CHUNK / 2);

// The bytes that may need escaping: the four of XML, and the underscore, which needs it only
// where it begins a hexadecimal escape (begins_hex_escape).
constexpr std::array<bool, 256> SPECIAL = [] {
  std::array<bool, 256> table{};
  table['&'] = table['<'] = table['>'] = table['\r'] = table['_'] = true;
  return table;
}();

#if TESSARY_SSE2
// One bit per byte of `v` that may need escaping. '<' and '>' differ only in bit 1, so one
// comparison of (byte | 2) with '>' finds both.
std::uint32_t special_bytes(sse2::ByteVector v) {
  using namespace sse2;
  return bit_mask((equal(v, '&') | equal(v, '\r')) | (equal(v | splat(2), '>') | equal(v, '_')));
}
#endif

// The index of the first byte of `text` that needs escaping, or its size.
std::size_t first_special(const char* text, std::size_t size) {
  std::size_t i = 0;
#if TESSARY_SSE2
  for (; i + 16 <= size; i += 16)
    if (const std::uint32_t mask = special_bytes(sse2::load(text + i)); mask != 0)
      return i + static_cast<unsigned>(std::countr_zero(mask));
#endif
  for (; i < size; ++i)
    if (SPECIAL[static_cast<unsigned char>(text[i])]) return i;
  return size;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the underscore at `at` begins "_x", one to four hexadecimal digits and "_" before
// `end`: the form a spreadsheet program decodes as the character it numbers (Excel with four
// digits, LibreOffice with one to four).
bool begins_hex_escape(const char* at, const char* end) {
  if (end - at < 4 || at[1] != 'x') return false;
  const char* digits = at + 2;
  const char* p = digits;
  const char* last = digits + std::min<std::ptrdiff_t>(4, end - digits);
  while (p < last && is_hex_digit(*p)) ++p;
  return p != digits && p != end && *p == '_';
}

// The byte at `at`, one of SPECIAL, escaped; `end` is the end of its field.
char* put_special(const char* at, const char* end, char* out) {
  std::string_view entity;
  switch (*at) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '\r':
      entity = "&#13;";
      break;
    default:  // the underscore: "_x005F_" is the escape of the underscore itself
      entity = begins_hex_escape(at, end) ? "_x005F_" : "_";
  }
  std::memcpy(out, entity.data(), entity.size());
  return out + entity.size();
}

// Escapes the `size` bytes at `s`, which are part of a field that ends at `end`: an escape's form
// is looked for in the whole field, across the end of the part.
char* escape_part(const char* s, std::size_t size, const char* end, char* out) {
  std::size_t i = first_special(s, size);
  std::memcpy(out, s, i);
  out += i;
  while (i < size) {
    out = put_special(s + i, end, out);
    ++i;
    std::size_t run = first_special(s + i, size - i);
    std::memcpy(out, s + i, run);
    out += run;
    i += run;
  }
  return out;
}

char* escape_text_at(std::string_view text, char* out) {
  return escape_part(text.data(), text.size(), text.data() + text.size(), out);
}

// Fields shorter than this (85 % of them in a typical file) are read and, when they need no
// escaping, written as one vector each, with no call; with the fields read straight from the
// records' text, this took the standard file's worksheet from 139.5 to 96.3 million instructions.
constexpr std::size_t SHORT = 16;

// A field shorter than SHORT, with SHORT bytes readable from its start and writable at `out`.
char* escape_short(std::string_view text, char* out) {
#if TESSARY_SSE2
  const sse2::ByteVector v = sse2::load(text.data());
  if ((special_bytes(v) & ((1U << text.size()) - 1)) == 0) {
    sse2::store(out, v);
    return out + text.size();
  }
#endif
  return escape_text_at(text, out);
}

// The chunk buffer and its cursor: `ensure` flushes when the room asked for is not left.
class SheetWriter {
 public:
  SheetWriter(const std::function<void(std::string_view)>& sink, std::size_t size)
      : sink_(sink),
        buffer_(std::make_unique_for_overwrite<char[]>(size)),
        end_(buffer_.get() + size),
        cursor_(buffer_.get()) {}

  char*& cursor() { return cursor_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - buffer_.get()); }
  void ensure(std::size_t room) {
    if (static_cast<std::size_t>(end_ - cursor_) < room) flush();
  }
  void put(std::string_view s) {
    std::memcpy(cursor_, s.data(), s.size());
    cursor_ += s.size();
  }
  void flush() {
    const auto used = static_cast<std::size_t>(cursor_ - buffer_.get());
    if (used != 0) sink_({buffer_.get(), used});
    cursor_ = buffer_.get();
  }

 private:
  const std::function<void(std::string_view)>& sink_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
  char* cursor_;
};

// "<c r=\"" and the column letters, for each column met so far.
class ColumnPrefixes {
 public:
  void cover(std::size_t columns) {
    while (slots_.size() < columns) {
      std::string letters = column_name(slots_.size() + 1);
      auto& slot = slots_.emplace_back();
      std::memcpy(slot.data(), CELL_OPEN.data(), CELL_OPEN.size());
      std::memcpy(slot.data() + CELL_OPEN.size(), letters.data(), letters.size());
      lengths_.push_back(static_cast<unsigned char>(CELL_OPEN.size() + letters.size()));
    }
  }
  const char* slot(std::size_t column) const { return slots_[column].data(); }
  std::size_t length(std::size_t column) const { return lengths_[column]; }

 private:
  std::vector<std::array<char, COLUMN_SLOT>> slots_;
  std::vector<unsigned char> lengths_;
};

// The fields of the records in order, straight from their shared text, with the replaced ones
// taken from the list of replacements as their turn comes: no lookup per field.
class FieldWalk {
 public:
  explicit FieldWalk(const Records& records)
      : records_(records),
        replacements_(records.replacements()),
        text_end_(records.empty() ? nullptr : records.record_text(records.size() - 1).end()) {}

  void start(std::size_t r) {
    first_ = records_.first_field(r);
    bounds_ = records_.field_bounds(r);
    base_ = records_.record_text(r).data();
  }
  // Field `c` of the record started; fields are asked for in order.
  std::string_view next(std::size_t c) {
    if (next_ < replacements_.size() && replacements_.index(next_) == first_ + c) [[unlikely]] {
      shared_ = false;
      return replacements_.text(next_++);
    }
    shared_ = true;
    const std::uint32_t begin = bounds_[c];
    return {base_ + begin, bounds_[c + 1] - begin};
  }
  // Whether `bytes` bytes can be read from the start of the field last given, which may read on
  // into the fields after it.
  bool readable(std::string_view field, std::size_t bytes) const {
    return shared_ && static_cast<std::size_t>(text_end_ - field.data()) >= bytes;
  }

 private:
  const Records& records_;
  const FieldReplacements& replacements_;
  const char* text_end_;
  std::size_t next_ = 0;
  bool shared_ = true;
  std::size_t first_ = 0;
  FieldBounds bounds_;
  const char* base_ = nullptr;
};

}  // namespace

std::string_view content_types_xml() { return CONTENT_TYPES; }
std::string_view package_rels_xml() { return PACKAGE_RELS; }
std::string_view workbook_xml() { return WORKBOOK; }
std::string_view workbook_rels_xml() { return WORKBOOK_RELS; }

char* escape_text(std::string_view text, char* out) { return escape_text_at(text, out); }

std::size_t worksheet_bound(const Records& records) {
  constexpr std::size_t CELL_MAX =
      CELL_OPEN.size() + MAX_LETTERS + MAX_DIGITS + CELL_TYPE.size() + CELL_CLOSE.size();
  std::size_t text = 0;
  for (std::size_t r = 0; r < records.size(); ++r) text += records.record_text(r).size();
  return WORKSHEET_HEAD.size() + WORKSHEET_TAIL.size() + records.size() * ROW_ROOM +
         records.total_fields() * CELL_MAX + 5 * text;
}

void write_worksheet(const Records& records, const std::function<void(std::string_view)>& sink,
                     std::size_t chunk_size) {
  SheetWriter out(sink, std::max(chunk_size, MIN_WORKSHEET_CHUNK));
  // Fields longer than this are escaped in pieces, each of which fits the buffer.
  const std::size_t piece = (out.size() - CELL_ROOM) / 5;
  ColumnPrefixes columns;
  std::array<char, ROW_SLOT> row_type{};

  out.put(WORKSHEET_HEAD);
  FieldWalk walk(records);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::size_t fields = records.field_count(r);
    columns.cover(fields);

    out.ensure(ROW_ROOM);
    char*& p = out.cursor();
    out.put(ROW_OPEN);
    char* digits = p;
    p = std::to_chars(p, p + MAX_DIGITS, r + 1).ptr;
    const auto digit_count = static_cast<std::size_t>(p - digits);
    std::memcpy(row_type.data(), digits, digit_count);
    std::memcpy(row_type.data() + digit_count, CELL_TYPE.data(), CELL_TYPE.size());
    const std::size_t row_type_length = digit_count + CELL_TYPE.size();
    out.put("\">");

    walk.start(r);
    for (std::size_t c = 0; c < fields; ++c) {
      std::string_view text = walk.next(c);
      const bool whole = text.size() <= piece;
      out.ensure(CELL_ROOM + (whole ? 5 * text.size() : 0));
      std::memcpy(p, columns.slot(c), COLUMN_SLOT);
      p += columns.length(c);
      std::memcpy(p, row_type.data(), ROW_SLOT);
      p += row_type_length;
      if (text.size() < SHORT && walk.readable(text, SHORT)) {
        p = escape_short(text, p);
      } else if (whole) {
        p = escape_text(text, p);
      } else {
        const char* end = text.data() + text.size();
        while (!text.empty()) {
          std::string_view part = text.substr(0, piece);
          out.ensure(5 * part.size() + PIECE_SLACK);
          p = escape_part(part.data(), part.size(), end, p);
          text.remove_prefix(part.size());
        }
        out.ensure(CLOSE_SLOT);
      }
      std::memcpy(p, CLOSE_SLOT_BYTES.data(), CLOSE_SLOT);
      p += CELL_CLOSE.size();
    }
    out.ensure(ROW_CLOSE.size() + WORKSHEET_TAIL.size());
    out.put(ROW_CLOSE);
  }
  out.ensure(WORKSHEET_TAIL.size());
  out.put(WORKSHEET_TAIL);
  out.flush();
}

}  // namespace xlsx

std::string column_name(std::size_t column) {
  char letters[16];
  char* end = letters + sizeof letters;
  char* p = end;
  while (column > 0) {
    --column;
    *--p = static_cast<char>('A' + column % 26);
    column /= 26;
  }
  return {p, end};
}

namespace {

// The five entries of the package, the worksheet compressed chunk by chunk as it is built.
void write_package(const Records& records, ZipOutput& out) {
  const std::array<std::string_view, 4> fixed = {xlsx::content_types_xml(),
                                                 xlsx::package_rels_xml(), xlsx::workbook_xml(),
                                                 xlsx::workbook_rels_xml()};
  ZipWriter zip(out);
  for (std::size_t i = 0; i < fixed.size(); ++i) zip.add(xlsx::ENTRY_NAMES[i], fixed[i]);
  ZipWriter::Entry sheet = zip.begin_entry(xlsx::ENTRY_NAMES[4]);
  xlsx::write_worksheet(records, [&sheet](std::string_view chunk) { sheet.write(chunk); });
  sheet.finish();
  zip.finish();
}

}  // namespace

Bytes xlsx_bytes(const Records& records) {
  std::size_t names = 0;
  for (std::string_view name : xlsx::ENTRY_NAMES) names += name.size();
  const std::size_t content = xlsx::content_types_xml().size() + xlsx::package_rels_xml().size() +
                              xlsx::workbook_xml().size() + xlsx::workbook_rels_xml().size();
  std::size_t text = 0;
  for (std::size_t r = 0; r < records.size(); ++r) text += records.record_text(r).size();

  // The compressed worksheet is usually smaller than the text it holds: room for half of that to
  // begin with, and the archive grows when it needs more, so that the address space it takes
  // stays in proportion to its size (the worst case, every field an empty cell, would be many
  // times the input).
  BytesOutput out(zip_bound(xlsx::ENTRY_NAMES.size(), names, content) + text / 2);
  write_package(records, out);
  return out.take();
}

std::string save_xlsx(const Records& records, std::string_view target,
                      const std::vector<std::filesystem::path>& protected_paths,
                      const FileCalls& calls) {
  std::string digest;
  save_new_with(
      target, protected_paths,
      [&](NewFile& file) {
        NewFileOutput out(file);
        write_package(records, out);
        out.finish();
        digest = file.sha256_hex();
      },
      calls);
  return digest;
}

std::string save_xlsx(const Records& records, std::string_view target,
                      const std::vector<std::filesystem::path>& protected_paths) {
  return save_xlsx(records, target, protected_paths, FileCalls{});
}

}  // namespace tessary
