// Delimiter detection.
//
// Each candidate (comma, semicolon, tab, vertical bar) is tried on its own: `RecordReader` reads
// the sample with the reader's grammar as if split on that candidate (gaps between records, then
// fields, quoted or not, and what ends each), and each record tells how often the candidate occurs
// outside quotes and what else the record shows about it. A wrong delimiter splits every record in
// the wrong places without any error, while a refusal costs the user one choice; so a candidate is
// named only on evidence that singles it out, and nothing is named otherwise.
//
// The voting records:
// - Blank records do not vote.
// - Comment lines do not vote: lines whose first character other than a space is '#', '!' or '%'
//   (the comment marks of shell, R, VCF and tz tables, of Fortran-style data files, and of
//   statistics and TeX tools). This is only the vote: the reader still reads them, and the report
//   shows what it finds. When every line of the sample starts so, none is a comment: the marks are
//   then data.
// - The preamble does not vote: records before the first one holding the candidate that hold no
//   other candidate either (titles, a line of notes above a table).
// - A record cut short by the end of a truncated sample does not vote, nor one still inside an
//   open quote at the end: in a whole text that is the reader's unterminated-quote error to report.
// The first voting record is the header.
//
// A candidate qualifies when the records have the shape of a table on it (`shaped_as_table`), one
// of:
// 1. `consistent`: one count m >= 1 is held by at least 90% of the voting records, two at least
//    (a comma in decimals, a semicolon in prose or a tab in notes varies from record to record);
//    from 20 records on, by 90% of all but one, so that a table with one stray record in ten is
//    named wherever the end of the sample falls among its records.
// 2. `consistent_after_banner`: lines of a banner or of declarations open the sample (a title
//    block, `@attribute` lines, a YAML front matter, a header shorter than its rows), and after
//    them the records are consistent: the table starts with a record holding m, at least 90% of
//    its records hold m, it is at least twice as long as the banner, and no more than one banner
//    record in ten holds m.
// 3. `ragged_under_header`, a table that leaves out trailing empty fields: it is the only candidate
//    occurring outside quotes; the header holds it h >= 2 times and its fields are non-empty with
//    no space at either end (prose puts a space after its commas); no record holds it more than h
//    times; another record holds it exactly h times; and either at least half of the records hold
//    it exactly h times or at least 90% hold it at all.
// 4. `ragged_by_kind`, rows of a few kinds (`H`, `D`, `T` records): it is the only candidate, at
//    least 90% of the records hold it, at least 90% of the first 256 belong to kinds (first fields
//    shared by two records or more, at most 16 of them) whose records all hold it the same number
//    of times, the kinds differ in that number, and no more than one record in ten has a field with
//    a space at either end. The reader then reports the short rows as column-count errors, which is
//    what they are.
// 5. `ragged_tidy`, a ragged tab table (optional trailing fields, rows of a few kinds, lists of
//    any length): the tab is the only candidate, there are three voting records at least, every
//    record holds it twice or more, and every field is non-empty with no space at either end. A
//    comma, semicolon or bar is punctuation inside values too, and is not named so.
// 6. `lone_header`, a single voting record: its fields are all quoted (`"school","école"`: the
//    candidate stands between quoted fields), or it has at least 6 fields, all non-empty with no
//    space at either end, and no other candidate; or its fields are so and it holds the candidate
//    as often as the record after it, which the end of the sample cuts and which takes more than
//    half of the sample (`id,text` above a text longer than the sample: the sample had no room for
//    other records). A header of two or three names over nothing, or a one-line JSON document, is
//    still refused.
// and none of these rules it out:
// - `header_written_otherwise`: the line directly above the first record holding the candidate
//   (no blank line between) holds no candidate and splits, at runs of spaces or at colons, into as
//   many parts as that record has fields: it is the header, written with another separator, and a
//   candidate that splits the records but not their header is no evidence
//   (`object:position:rotation` over `tree:-48.0,0.0,-18.0:0.0`). A banner lifts this: the header
//   is then the table's first record.
// - `reads_quotes`: a closing quote followed by anything but the candidate, a line break or the
//   end occurs in more than one record in ten (one such record is always allowed). A stray
//   closing quote is the reader's malformed-CSV message to report; but `"Silva, Ana";12,5` read
//   on the comma breaks at every quoted field, and rules the comma out.
// - `separates`: in fewer than half of the records are some field before an occurrence and some
//   field after one non-empty. A semicolon ending every SQL or C statement, ";;" opening every
//   Lisp comment line, a comma ending every line of a code table is punctuation.
// - `aligned_by_spaces`: more than half of the records have, in a field before an occurrence, words
//   aligned by runs of three spaces or more, and such fields are at least one in eight: spaces
//   separate columns too (a space-aligned table with a stray tab before its last column). A last
//   field is often a note, and is not looked at; a wide table with one padded text column passes.
// - `columns_of_spaces`: runs of spaces explain the records better than the candidate. Each record
//   holding the candidate once or twice is also split where blanks separate columns
//   (`columns_by_spaces`: a run of two spaces or more, or of blanks holding a tab or the
//   candidate; quoted text is text, and a '#' after a blank opens a note). The candidate is ruled
//   out when its count m is 1 or 2, at most one record in ten has a field with a space at either
//   end (spaces do not pad it), at least 90% of the records split into more columns than it makes
//   fields, and 75% of them into one number of columns (a value that fills its column leaves one
//   space to the next): `node,way` inside the first column of a
//   space-aligned table, a tab or bar before a free-text last column (`255   0   0<TAB>red`).
// - `keys_with_values`: at least 90% of the records start with a field ending in ':' or '=':
//   key-value lines (`afaik:<TAB><TAB>as far as I know`), not a table.
// - `tabs_inside_fields`: a candidate other than the tab has tabs inside its fields in more than
//   half of its records while the tab's own most common count (at least 1) is held by more than
//   half of the records: the tab then separates those records, and the bars, commas or
//   semicolons lie inside its fields (identifiers like gi|12345|ref|NC_000001.1|, comma-terminated
//   lists, attribute lists). Not when the tab pads the candidate (below).
// - `pads_another`: every occurrence sits right after an occurrence of another candidate, which
//   occurs as often: it pads that one (`a;<TAB>b;<TAB>c`), and the padding is never named. Not
//   when the tab pads the candidate itself (`tab_pads`, below), where the candidate stands alone
//   between tabs.
//
// When several candidates qualify, a larger count is not evidence; these are, in this order:
// a. Tab padding (`drop_tab_padding`): when, read on the tab, at least 90% of the records have a
//    field that is another qualifier alone (spaces around it allowed), as in
//    `key<TAB>;<TAB>value` or `1<TAB>|<TAB>root<TAB>|`, the tab pads that candidate and drops out.
// b. The header (`prefer_header_agreement`): qualifiers whose header, the sample's first voting
//    record, holds their count m outvote the others, those after a banner included (`id;valor;iva`
//    above records like `1;2,5;0,23`).
// c. Quoting (`prefer_clean_quotes`): the qualifiers reading the most quoted fields cleanly
//    outvote the others.
// One remaining qualifier is named. Otherwise (`a,b;c,d` on every line) nothing is.
//
// Cost: one pass per candidate occurring in the sample, and one more over each record's text for
// its columns by spaces, and no allocation: the records holding each count are tallied in a fixed
// table on the stack (a record holding a candidate more than 1,023 times, far past the column
// limit, agrees with no other), as are the counts of the first 256 records (where a banner must
// end), the row kinds and the records by their number of columns by spaces (up to 62).
#include "tessary/sniff.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tessary/constants.h"
#include "tessary/utf8.h"

namespace tessary {
namespace {

constexpr std::array<char, 4> CANDIDATES = DELIMITER_CHARS;
constexpr std::size_t TAB = 2;  // index of the tab in CANDIDATES
static_assert(CANDIDATES[TAB] == '\t');
constexpr std::uint64_t MIN_SHARE_PERCENT = 90;
// From this many voting records on, one record more than the share allows may disagree.
constexpr std::uint64_t MIN_RECORDS_FOR_ONE_MORE = 20;
// Columns aligned by spaces hold one number of columns on this share of their lines at least: a
// value that fills its column leaves a single space to the next one, and merges with it.
constexpr std::uint64_t SPACE_COLUMNS_SHARE_PERCENT = 75;
// Records holding a candidate more often than this never agree: such a record is far past the
// column limit, and the counts are tallied in a fixed table.
constexpr std::size_t MAX_AGREEING_COUNT = 1023;
// A lone record of unquoted fields is a header with this many fields or more.
constexpr std::size_t MIN_LONE_FIELDS = 6;
// A candidate that runs of spaces outdo occurs at most this often in a record; only such records
// are split at runs of spaces.
constexpr std::size_t MAX_COUNT_INSIDE_COLUMNS = 2;
// Lines that runs of spaces split into more columns than this are not tallied by their number.
constexpr std::size_t MAX_SPACE_COLUMNS = 63;
// A banner ends within the first this many voting records, and row kinds are learnt from them.
constexpr std::size_t MAX_BANNER_RECORDS = 256;

constexpr bool is_line_break(char c) { return c == '\n' || c == '\r'; }
constexpr bool is_comment_mark(char c) { return c == '#' || c == '!' || c == '%'; }
constexpr unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// The position just past the line break at `pos`; CR LF is one line break.
std::size_t skip_line_break(std::string_view s, std::size_t pos) {
  if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

// The position of the line break ending the line at `pos`, or the end.
std::size_t line_end(std::string_view s, std::size_t pos) {
  while (pos < s.size() && !is_line_break(s[pos])) ++pos;
  return pos;
}

// True when the line at `pos` is a comment line: its first character other than a space is a
// comment mark.
bool is_comment_line(std::string_view s, std::size_t pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  return pos < s.size() && is_comment_mark(s[pos]);
}

// True when some non-blank line of `s` is not a comment line.
bool has_uncommented_line(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    if (!is_line_break(s[pos]) && !is_comment_line(s, pos)) return true;
    pos = line_end(s, pos);
    if (pos < s.size()) pos = skip_line_break(s, pos);
  }
  return false;
}

// True when `field` ends, spaces aside, in ':' or '=', as the key of a key-value line does.
bool ends_as_key(std::string_view field) {
  const std::size_t last = field.find_last_not_of(' ');
  return last != std::string_view::npos && (field[last] == ':' || field[last] == '=');
}

// How many parts of text `line` splits into at `separator` (runs of it count as one).
std::size_t parts_of_text(std::string_view line, char separator) {
  std::size_t parts = 0;
  bool in_part = false;
  for (char c : line) {
    const bool text = c != separator && c != ' ';
    if (text && !in_part) ++parts;
    if (c == separator || (separator == ' ' && !text)) in_part = false;
    if (text) in_part = true;
  }
  return parts;
}

// How many columns the text of `line` makes when runs of spaces separate them as well as the
// candidate does: pieces of text between gaps of two spaces or more, or of blanks holding a tab or
// the candidate. Single spaces stay inside a column, as they do between the words of a name; a '#'
// after a blank opens a trailing note, which is no column. Quoted text is text.
std::size_t columns_by_spaces(std::string_view line, char candidate) {
  std::size_t columns = 0;
  std::size_t gap = 0;  // width of the run of blanks before the current position
  bool gap_splits = false;
  bool in_column = false;
  bool quoted = false;  // inside double quotes, where everything is text
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t' || c == candidate)) {
      ++gap;
      gap_splits = gap_splits || c == '\t' || c == candidate;
      continue;
    }
    if (c == '#' && gap > 0 && !quoted) break;
    if (!in_column || gap >= 2 || gap_splits) ++columns;
    in_column = true;
    gap = 0;
    gap_splits = false;
  }
  return columns;
}

// What one record shows about the candidate it is read with.
struct RecordFacts {
  std::size_t begin = 0;         // where the record starts in the sample
  std::size_t end = 0;           // where it ends: its line break, or the end of the sample
  std::size_t count = 0;         // occurrences outside quotes
  std::size_t clean_quoted = 0;  // quoted fields closed by a quote the reader accepts
  std::size_t first_field = 0;   // the length of the first field (from `begin`)
  bool after_gap = false;        // a blank or comment line directly before it
  bool all_quoted = true;        // every field quoted
  bool broken_quote = false;     // a closing quote followed by other text
  bool other_candidate = false;  // another candidate outside quotes
  bool split = false;            // non-empty fields on both sides of an occurrence
  bool tidy_fields = true;       // every field non-empty, no space at either end
  bool spaced = false;           // an unquoted field with a space at either end
  std::size_t aligned = 0;       // unquoted fields of words aligned by runs of spaces
  bool keyed = false;            // the first field ends in ':' or '='
  bool tab_in_field = false;     // a tab inside a field (when the candidate is not the tab)
  std::uint8_t lone_marks = 0;   // bit i: a field that is candidate i alone, with spaces around
  std::array<std::size_t, CANDIDATES.size()> after{};  // occurrences right after candidate i
};

// How the reader on one candidate sees a byte of unquoted text.
enum : std::uint8_t { ORDINARY, FIELD_END, OTHER_CANDIDATE, SPACE };

// Reads a sample as CSV split on one candidate, record by record, in the reader's grammar: gaps
// (blank and comment lines) between records, fields within a record, quoted or not, and what
// ends each field (the candidate, a line break or the end of the sample).
class RecordReader {
 public:
  RecordReader(std::string_view s, char d, bool truncated, bool skip_comments)
      : s_(s), d_(d), truncated_(truncated), skip_comments_(skip_comments) {
    for (char c : CANDIDATES) kind_[byte(c)] = OTHER_CANDIDATE;
    kind_[' '] = SPACE;
    kind_['\r'] = kind_['\n'] = kind_[byte(d)] = FIELD_END;
  }

  // The facts of the next voting record, or false when none is left: the sample ends, or what
  // remains is a record cut by the end of a truncated sample or still inside an open quote.
  bool next(RecordFacts& r) {
    if (done_) return false;
    r = RecordFacts{};
    r.after_gap = skip_gaps();
    if (pos_ >= s_.size()) return false;
    r.begin = pos_;
    bool seen_text = false;  // a non-empty field before the current one
    for (;;) {
      switch (read_field(r, seen_text)) {
        case FieldEnd::OPEN_QUOTE:
          done_ = true;
          note_cut(r);
          return false;
        case FieldEnd::END:
          done_ = true;
          r.end = pos_;
          if (truncated_) note_cut(r);
          return !truncated_;
        case FieldEnd::LINE_BREAK:
          r.end = pos_;
          pos_ = skip_line_break(s_, pos_);
          return true;
        case FieldEnd::DELIMITER:
          if (pos_ > r.begin) note_after(s_[pos_ - 1], r);
          if (r.count == 0) r.first_field = pos_ - r.begin;
          ++r.count;
          ++pos_;
          break;
      }
    }
  }

  // How often the candidate occurs in the record left out at the end of the sample (cut by the
  // end of a truncated sample or inside an open quote), if one is and it takes most of the sample:
  // then the sample had no room for other records.
  std::optional<std::size_t> long_cut_count() const { return long_cut_count_; }

 private:
  void note_cut(const RecordFacts& r) {
    if (2 * (s_.size() - r.begin) > s_.size()) long_cut_count_ = r.count;
  }

  enum class FieldEnd { DELIMITER, LINE_BREAK, END, OPEN_QUOTE };

  void note_after(char previous, RecordFacts& r) const {
    if (kind_[byte(previous)] != OTHER_CANDIDATE) return;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
      if (previous == CANDIDATES[i]) ++r.after[i];
  }

  // Skips blank lines, and comment lines when they do not vote; true when it skipped any.
  bool skip_gaps() {
    const std::size_t start = pos_;
    while (pos_ < s_.size()) {
      if (is_line_break(s_[pos_])) {
        pos_ = skip_line_break(s_, pos_);
      } else if (skip_comments_ && is_comment_line(s_, pos_)) {
        pos_ = line_end(s_, pos_);
        if (pos_ < s_.size()) pos_ = skip_line_break(s_, pos_);
      } else {
        break;
      }
    }
    return pos_ != start;
  }

  // Reads the field at `pos_` and tells what ends it.
  FieldEnd read_field(RecordFacts& r, bool& seen_text) {
    std::string_view field;  // unquoted
    bool empty = false;
    if (pos_ < s_.size() && s_[pos_] == '"') {
      if (!read_quoted(r)) return FieldEnd::OPEN_QUOTE;
    } else {
      field = read_unquoted(r);
      empty = field.empty();
    }
    if (empty) r.tidy_fields = false;
    if (!empty && seen_text && r.count > 0) r.split = true;
    seen_text = seen_text || !empty;
    if (pos_ == s_.size()) return FieldEnd::END;
    if (s_[pos_] != d_) return FieldEnd::LINE_BREAK;
    // Words aligned by spaces count before a delimiter only: a last field is often a note.
    if (aligned_words(field)) ++r.aligned;
    return FieldEnd::DELIMITER;
  }

  // A quoted field: up to the first quote that is not doubled. False when it is still open at the
  // end of the sample.
  bool read_quoted(RecordFacts& r) {
    do {
      const std::size_t quote = s_.find('"', pos_ + 1);
      if (quote == std::string_view::npos) return false;
      pos_ = quote + 1;
    } while (pos_ < s_.size() && s_[pos_] == '"');
    if (pos_ < s_.size() && kind_[byte(s_[pos_])] != FIELD_END) {
      r.broken_quote = true;  // the reader rejects this; read on as plain text
      r.all_quoted = false;
      read_text(r);
    } else {
      ++r.clean_quoted;
    }
    return true;
  }

  std::string_view read_unquoted(RecordFacts& r) {
    const std::size_t start = pos_;
    field_start_ = pos_;
    third_space_ = std::string_view::npos;
    read_text(r);
    const std::string_view field = s_.substr(start, pos_ - start);
    r.all_quoted = false;
    note_unquoted(field, r);
    return field;
  }

  // Moves `pos_` to the end of the unquoted text there, noting the other candidates it passes.
  void read_text(RecordFacts& r) {
    for (; pos_ < s_.size(); ++pos_) {
      const std::uint8_t k = kind_[byte(s_[pos_])];
      if (k == ORDINARY) continue;
      if (k == FIELD_END) return;
      if (k == SPACE) {
        note_space();
        continue;
      }
      r.other_candidate = true;
      if (s_[pos_] == '\t') r.tab_in_field = true;
    }
  }

  // Notes the third space of a run of spaces after text in the unquoted field being read.
  void note_space() {
    if (third_space_ == std::string_view::npos && pos_ >= field_start_ + 3 && s_[pos_ - 1] == ' ' &&
        s_[pos_ - 2] == ' ' && s_[pos_ - 3] != ' ')
      third_space_ = pos_;
  }

  // True when the unquoted `field` just read holds text, a run of three spaces or more, and more
  // text: columns aligned by spaces inside it (two spaces are often a padded name).
  bool aligned_words(std::string_view field) const {
    if (third_space_ == std::string_view::npos) return false;
    return field.find_first_not_of(' ', third_space_ - field_start_) != std::string_view::npos;
  }

  void note_unquoted(std::string_view field, RecordFacts& r) const {
    if (field.empty()) return;
    if (field.front() == ' ' || field.back() == ' ') {
      r.tidy_fields = false;
      r.spaced = true;
    }
    if (r.count == 0 && ends_as_key(field)) r.keyed = true;
    if (d_ == '\t') note_lone_mark(field, r);
  }

  static void note_lone_mark(std::string_view field, RecordFacts& r) {
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos || first != field.find_last_not_of(' ')) return;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
      if (field[first] == CANDIDATES[i]) r.lone_marks |= static_cast<std::uint8_t>(1U << i);
  }

  std::string_view s_;
  char d_;
  bool truncated_;
  bool skip_comments_;
  std::array<std::uint8_t, 256> kind_{};  // ORDINARY unless set
  std::size_t pos_ = 0;
  std::size_t field_start_ = 0;  // where the unquoted field being read starts
  // In that field, the third space of the first run of three or more after text, if any.
  std::size_t third_space_ = std::string_view::npos;
  bool done_ = false;
  std::optional<std::size_t> long_cut_count_;
};

// What the voting records show about one candidate.
struct Tally {
  bool present = false;          // occurs outside quotes in a voting record
  std::uint64_t records = 0;     // voting records, from the first one holding the candidate
  std::size_t count = 0;         // m, the count (>= 1) most records hold; the least such count
  std::uint64_t holding = 0;     // records holding exactly m
  std::size_t header_count = 0;  // h, the count in the first voting record
  bool header_tidy = false;
  bool header_quoted = false;        // every field of the first voting record quoted
  bool header_alone = false;         // no other candidate in the first voting record
  bool header_elsewhere = false;     // the line above the first voting record is its header
  std::uint64_t holding_header = 0;  // records holding exactly h
  std::uint64_t holding_any = 0;     // records holding it at least once
  std::uint64_t banner = 0;          // records before the table, when a banner opens the sample
  std::size_t max_count = 0;
  std::uint64_t occurrences = 0;
  std::array<std::uint64_t, CANDIDATES.size()> after{};  // occurrences right after candidate i
  bool row_types = false;  // records of a few kinds, each kind with its own count
  std::uint64_t clean_quoted = 0;
  std::uint64_t broken_quote = 0;  // records with a broken quote
  std::uint64_t split = 0;
  std::uint64_t spaced = 0;
  std::uint64_t aligned = 0;         // records with words aligned by spaces in a field
  std::uint64_t aligned_fields = 0;  // such fields
  std::uint64_t keyed = 0;
  std::uint64_t tab_in_field = 0;
  std::array<std::uint64_t, CANDIDATES.size()> lone_mark{};  // records with a lone candidate i
  std::uint64_t tidy = 0;  // records whose fields are all non-empty, no space at either end
  std::size_t min_count = SIZE_MAX;  // the fewest occurrences in a record
  // Records holding the candidate at most twice whose text runs of spaces split into more columns
  // than the candidate's fields, and how many such records hold the most common number of
  // columns.
  std::uint64_t wider_by_spaces = 0;
  std::uint64_t holding_space_columns = 0;
  // Occurrences in a record left out at the end that takes most of the sample.
  std::optional<std::size_t> long_cut_count;
};

// A record before the first one holding the candidate, holding no other one either: a title, or
// a header written with another separator.
bool preamble(const RecordFacts& r) { return r.count == 0 && !r.other_candidate; }

bool at_least_share(std::uint64_t part, std::uint64_t whole, std::uint64_t percent) {
  return part * 100 >= whole * percent;
}

// The preamble line `above`, directly over the first voting record `r`, is a header written with
// another separator: runs of spaces or colons split it into as many parts as `r` has fields. The
// candidate then splits the records but not their header.
bool header_written_otherwise(std::string_view s, const RecordFacts& above, const RecordFacts& r) {
  if (r.after_gap) return false;
  const std::string_view line = s.substr(above.begin, above.end - above.begin);
  const std::size_t fields = r.count + 1;
  return parts_of_text(line, ' ') == fields || parts_of_text(line, ':') == fields;
}

void note_header(Tally& t, const RecordFacts& r) {
  t.header_count = r.count;
  t.header_tidy = r.tidy_fields;
  t.header_quoted = r.all_quoted && r.clean_quoted > 0;
  t.header_alone = !r.other_candidate;
}

void add_record(Tally& t, const RecordFacts& r) {
  if (r.count == t.header_count) ++t.holding_header;
  if (r.count > 0) {
    t.present = true;
    ++t.holding_any;
  }
  t.max_count = std::max(t.max_count, r.count);
  t.occurrences += r.count;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) t.after[i] += r.after[i];
  t.clean_quoted += r.clean_quoted;
  t.broken_quote += r.broken_quote ? 1 : 0;
  t.split += r.split ? 1 : 0;
  t.spaced += r.spaced ? 1 : 0;
  t.aligned += r.aligned > 0 ? 1 : 0;
  t.aligned_fields += r.aligned;
  t.keyed += r.keyed ? 1 : 0;
  t.tab_in_field += r.tab_in_field ? 1 : 0;
  t.tidy += r.tidy_fields ? 1 : 0;
  t.min_count = std::min(t.min_count, r.count);
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if ((r.lone_marks & (1U << i)) != 0) ++t.lone_mark[i];
}

// Nearly every record holds one count m >= 1. In a sample of many records one more record may
// disagree beyond the share, so that a table with one stray record in ten keeps its delimiter
// wherever the sample's end falls among its copies.
bool consistent(const Tally& t) {
  const std::uint64_t allowed = t.records >= MIN_RECORDS_FOR_ONE_MORE ? 1 : 0;
  return t.count > 0 && t.holding >= 2 &&
         at_least_share(t.holding, t.records - allowed, MIN_SHARE_PERCENT);
}

// Rows of a few kinds, named by their first field (`H`, `D`, `T`, a record type), where every row
// of one kind has the same count. Kinds are told apart by their first fields, up to MAX_ROW_KINDS
// of them; a first field seen once is no kind.
class RowKinds {
 public:
  void add(std::string_view first_field, std::size_t count) {
    if (unkinded_ > 0) return;  // the rows are not of a few kinds: nothing more to learn
    for (std::size_t k = 0; k < used_; ++k) {
      if (kinds_[k].name != first_field) continue;
      ++kinds_[k].records;
      kinds_[k].same_count = kinds_[k].same_count && kinds_[k].count == count;
      return;
    }
    if (used_ == kinds_.size()) {
      ++unkinded_;
      return;
    }
    kinds_[used_++] = {first_field, count, 1, true};
  }

  // Nearly all of `records` belong to kinds of two records or more, each of its own count, and
  // the kinds have at least two different counts.
  bool typed(std::uint64_t records) const {
    std::uint64_t typed_records = 0;
    bool counts_differ = false;
    for (std::size_t k = 0; k < used_; ++k) {
      const Kind& kind = kinds_[k];
      if (kind.records >= 2 && kind.same_count) typed_records += kind.records;
      counts_differ = counts_differ || kind.count != kinds_[0].count;
    }
    return unkinded_ == 0 && counts_differ &&
           at_least_share(typed_records, records, MIN_SHARE_PERCENT);
  }

 private:
  static constexpr std::size_t MAX_ROW_KINDS = 16;
  struct Kind {
    std::string_view name;
    std::size_t count = 0;
    std::uint64_t records = 0;
    bool same_count = true;
  };
  std::array<Kind, MAX_ROW_KINDS> kinds_{};
  std::size_t used_ = 0;
  std::uint64_t unkinded_ = 0;
};

// The banner: the fewest leading records after which the table holds m in at least 90% of its
// records, starting with a record that holds it, and is at least twice as long as the banner,
// whose records hold m no more than one in ten. `first_counts` are the counts of the first voting
// records.
std::uint64_t banner_length(const Tally& t,
                            const std::array<std::uint16_t, MAX_BANNER_RECORDS>& first_counts) {
  if (t.count == 0) return 0;
  const std::uint64_t limit = std::min<std::uint64_t>(t.records, MAX_BANNER_RECORDS);
  std::uint64_t holding_before = 0;
  for (std::uint64_t s = 1; s < limit; ++s) {
    if (first_counts[s - 1] == t.count) ++holding_before;
    const std::uint64_t rest = t.records - s;
    if (rest < 2 * s) return 0;
    if (first_counts[s] == t.count && holding_before * 10 <= s &&
        at_least_share(t.holding - holding_before, rest, MIN_SHARE_PERCENT))
      return s;
  }
  return 0;
}

Tally tally_candidate(std::string_view s, char d, bool truncated, bool skip_comments) {
  Tally t;
  if (s.find(d) == std::string_view::npos) return t;
  std::array<std::uint32_t, MAX_AGREEING_COUNT + 1> records_holding{};  // by count
  std::array<std::uint16_t, MAX_BANNER_RECORDS> first_counts{};
  std::array<std::uint32_t, MAX_SPACE_COLUMNS + 1> records_by_space_columns{};
  RecordReader reader(s, d, truncated, skip_comments);
  RowKinds kinds;
  RecordFacts r;
  RecordFacts above;  // the last preamble record
  bool after_preamble = false;
  while (reader.next(r)) {
    if (t.records == 0 && preamble(r)) {
      above = r;
      after_preamble = true;
      continue;
    }
    if (t.records == 0) {
      note_header(t, r);
      t.header_elsewhere = after_preamble && header_written_otherwise(s, above, r);
    }
    if (t.records < MAX_BANNER_RECORDS)
      first_counts[t.records] = static_cast<std::uint16_t>(std::min<std::size_t>(r.count, 0xFFFF));
    ++t.records;
    if (t.records <= MAX_BANNER_RECORDS) kinds.add(s.substr(r.begin, r.first_field), r.count);
    if (r.count <= MAX_AGREEING_COUNT) ++records_holding[r.count];
    if (r.count <= MAX_COUNT_INSIDE_COLUMNS) {
      const std::size_t space_columns = columns_by_spaces(s.substr(r.begin, r.end - r.begin), d);
      if (space_columns > r.count + 1) ++t.wider_by_spaces;
      ++records_by_space_columns[std::min(space_columns, MAX_SPACE_COLUMNS)];
    }
    add_record(t, r);
  }
  t.long_cut_count = reader.long_cut_count();
  // The last slot gathers the widest records, which agree with nothing.
  t.holding_space_columns =
      *std::max_element(records_by_space_columns.begin(), records_by_space_columns.end() - 1);
  for (std::size_t count = 1; count <= MAX_AGREEING_COUNT; ++count) {
    if (records_holding[count] > t.holding) {
      t.count = count;
      t.holding = records_holding[count];
    }
  }
  if (!consistent(t)) t.banner = banner_length(t, first_counts);
  t.row_types = kinds.typed(std::min<std::uint64_t>(t.records, MAX_BANNER_RECORDS));
  return t;
}

// The shapes of a table.

// Lines of a banner or of declarations open the sample, and the table after them is consistent.
bool consistent_after_banner(const Tally& t) { return t.banner > 0; }

// The only candidate; a tidy header of 3 fields or more that no record exceeds, which records
// that leave out trailing empty fields follow.
bool ragged_under_header(const Tally& t, bool alone) {
  return alone && t.header_count >= 2 && t.header_tidy && t.max_count == t.header_count &&
         t.holding_header >= 2 &&
         (t.holding_header * 2 >= t.records ||
          at_least_share(t.holding_any, t.records, MIN_SHARE_PERCENT));
}

// The only candidate, in nearly every record, in rows of a few kinds, each kind with its own
// count, and in short values rather than running text: no more than one record in ten has a field
// with a space at either end (prose puts a space after its commas).
bool ragged_by_kind(const Tally& t, bool alone) {
  return alone && t.row_types && at_least_share(t.holding_any, t.records, MIN_SHARE_PERCENT) &&
         t.spaced * 10 <= t.records;
}

// One record alone: a header of many tidy fields holding no other candidate, or quoted fields
// the candidate stands between, or a tidy header holding no other candidate over a record that
// takes most of the sample and is cut by its end, holding the candidate as often as the header
// (`id,text` above a text longer than the sample).
bool lone_header(const Tally& t) {
  if (t.records != 1 || t.header_count == 0) return false;
  const bool tidy_alone = t.header_tidy && t.header_alone;
  return t.header_quoted || (t.header_count + 1 >= MIN_LONE_FIELDS && tidy_alone) ||
         (tidy_alone && t.long_cut_count == t.header_count);
}

// The tab as the only candidate, in rows of tidy fields (none empty, none with a space at either
// end) that hold it twice or more each, however many times: the rows are ragged (optional
// trailing fields, lists of any length), and nothing else separates their fields. Commas,
// semicolons and bars are punctuation inside values too (prose, lists, `word|2` entries); a tab
// between tidy fields on every line is not.
bool ragged_tidy(const Tally& t, bool alone, bool is_tab) {
  return is_tab && alone && t.records >= 3 && t.tidy == t.records && t.min_count >= 2;
}

bool shaped_as_table(const Tally& t, bool alone, bool is_tab) {
  if (t.records == 1) return lone_header(t);
  return consistent(t) || consistent_after_banner(t) || ragged_under_header(t, alone) ||
         ragged_by_kind(t, alone) || ragged_tidy(t, alone, is_tab);
}

// What rules a candidate out.

using Tallies = std::array<Tally, CANDIDATES.size()>;
using Qualified = std::array<bool, CANDIDATES.size()>;

// At most one record in ten holds a broken quote, and one such record is always allowed.
bool reads_quotes(const Tally& t) {
  return t.broken_quote <= 1 ||
         at_least_share(t.records - t.broken_quote, t.records, MIN_SHARE_PERCENT);
}

bool separates(const Tally& t) { return t.split * 2 >= t.records; }

// More than half of the records have words aligned by runs of spaces inside a field, and such
// fields are at least one in eight: spaces separate columns too, and the candidate is not the one
// separator. (A wide table with one text column of padded words is still a table.)
bool aligned_by_spaces(const Tally& t) {
  return t.aligned * 2 > t.records && t.aligned_fields * 8 >= t.occurrences + t.records;
}

// Nearly every record's first field is a key (ending in ':' or '='): key-value lines.
// Runs of spaces explain the records better than the candidate: nearly every record holds it once
// or twice and splits at them into more columns than the candidate's fields, most records into
// one number of columns, and text stands right against the candidate, as it does inside a value
// (`node,way` in a space-aligned table) or before a free-text last column (`R G B<TAB>name`).
// A candidate that spaces pad (`0041..005A    ; Latin`) stands between columns instead.
bool columns_of_spaces(const Tally& t) {
  return t.count <= MAX_COUNT_INSIDE_COLUMNS && t.spaced * 10 <= t.records &&
         at_least_share(t.wider_by_spaces, t.records, MIN_SHARE_PERCENT) &&
         at_least_share(t.holding_space_columns, t.records, SPACE_COLUMNS_SHARE_PERCENT);
}

bool keys_with_values(const Tally& t) {
  return at_least_share(t.keyed, t.records, MIN_SHARE_PERCENT);
}

// Every occurrence of candidate `i` sits right after an occurrence of candidate `j`, which occurs
// as often: `i` pads `j` (`a;<TAB>b;<TAB>c`).
bool pads(const Tallies& tallies, std::size_t i, std::size_t j) {
  const Tally& t = tallies[i];
  return j != i && t.occurrences > 0 && t.after[j] == t.occurrences &&
         tallies[j].occurrences == t.occurrences;
}

bool pads_another(const Tallies& tallies, std::size_t i) {
  for (std::size_t j = 0; j < CANDIDATES.size(); ++j)
    if (pads(tallies, i, j)) return true;
  return false;
}

// The tab pads candidate `i`: reading on the tab, nearly every record has a field that is `i`
// alone.
bool tab_pads(const Tally& tab, std::size_t i) {
  return tab.present && at_least_share(tab.lone_mark[i], tab.records, MIN_SHARE_PERCENT);
}

bool tabs_inside_fields(const Tally& t, const Tally& tab) {
  return t.tab_in_field * 2 > t.records && tab.count > 0 && tab.holding * 2 > tab.records;
}

bool qualifies(const Tallies& tallies, std::size_t i, bool alone) {
  const Tally& t = tallies[i];
  if (!t.present || !shaped_as_table(t, alone, i == TAB)) return false;
  if (t.header_elsewhere && t.banner == 0) return false;
  if (!reads_quotes(t) || !separates(t) || aligned_by_spaces(t) || keys_with_values(t) ||
      columns_of_spaces(t))
    return false;
  const bool padded_by_tab = i != TAB && (tab_pads(tallies[TAB], i) || pads(tallies, TAB, i));
  if (i != TAB && tabs_inside_fields(t, tallies[TAB]) && !padded_by_tab) return false;
  return padded_by_tab || !pads_another(tallies, i);
}

// The evidence between qualifiers.

std::size_t count_qualified(const Qualified& qualified) {
  return static_cast<std::size_t>(std::count(qualified.begin(), qualified.end(), true));
}

// Keeps the qualifiers passing `test` when at least one does.
template <class Test>
void keep_if_any(Qualified& qualified, Test test) {
  bool any = false;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) any = any || (qualified[i] && test(i));
  if (!any) return;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) qualified[i] = qualified[i] && test(i);
}

// The tab padding another qualifier drops out.
void drop_tab_padding(const Tallies& tallies, Qualified& qualified) {
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (i != TAB && qualified[i] && tab_pads(tallies[TAB], i)) qualified[TAB] = false;
}

// Qualifiers whose header holds their count outvote those whose header does not.
void prefer_header_agreement(const Tallies& tallies, Qualified& qualified) {
  keep_if_any(qualified, [&](std::size_t i) {
    const Tally& t = tallies[i];
    return t.banner == 0 && t.header_count == t.count;
  });
}

// The qualifiers reading the most quoted fields cleanly outvote the others.
void prefer_clean_quotes(const Tallies& tallies, Qualified& qualified) {
  std::uint64_t most = 0;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (qualified[i]) most = std::max(most, tallies[i].clean_quoted);
  keep_if_any(qualified, [&](std::size_t i) { return tallies[i].clean_quoted == most; });
}

}  // namespace

std::string_view leading_code_points(std::string_view text, std::size_t code_points) {
  if (text.size() <= code_points) return text;  // a code point takes at least one byte
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation_byte(text[i])) {
      if (seen == code_points) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::optional<char> detect_delimiter(std::string_view sample, bool truncated) {
  const bool skip_comments = has_uncommented_line(sample);
  Tallies tallies;
  std::size_t present = 0;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) {
    tallies[i] = tally_candidate(sample, CANDIDATES[i], truncated, skip_comments);
    if (tallies[i].present) ++present;
  }
  Qualified qualified{};
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    qualified[i] = qualifies(tallies, i, present == 1);

  drop_tab_padding(tallies, qualified);
  if (count_qualified(qualified) > 1) prefer_header_agreement(tallies, qualified);
  if (count_qualified(qualified) > 1) prefer_clean_quotes(tallies, qualified);
  if (count_qualified(qualified) != 1) return std::nullopt;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (qualified[i]) return CANDIDATES[i];
  return std::nullopt;
}

std::optional<char> detect_delimiter_in(std::string_view text) {
  const std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  return detect_delimiter(sample, sample.size() < text.size());
}

}  // namespace tessary
