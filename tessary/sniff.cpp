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
//   statistics and TeX tools), and C comments opened at a line's start by "/*", up to the line
//   holding their "*/" (a calendar's notes between groups of its date<TAB>event lines). This is
//   only the vote: the reader still reads them, and the report shows what it finds. When every
//   line of the sample is so, none is a comment: the marks are then data.
// - A banner of marked lines does not vote (`marked_banner_end`): the sample's first lines, when
//   they all start with one mark that opens no table line ('@', '*', '/', '=', '[', ';', ...) and
//   no later line starts with it: `@HD`, `@SQ` and `@CO` header lines over an alignment file's
//   records.
// - The preamble does not vote: records before the first one holding the candidate that hold no
//   other candidate either (titles, a line of notes above a table).
// - A record cut short by the end of a truncated sample does not vote, nor one still inside an
//   open quote at the end: in a whole text that is the reader's unterminated-quote error to report.
// The first voting record is the header. A note set apart by a tab (`206<TAB><TAB># Africa -
// Eritrea, Ethiopia`) ends a record read on a candidate other than the tab: the candidate inside
// it separates nothing, though it still occurs in the sample.
//
// Six explanations of the sample's lines are scored: each candidate, "runs of spaces" and "no
// delimiter". The last two can win but are never named. A candidate is named when its score is at
// least MARGIN (1.7) times that of every other explanation; otherwise nothing is.
//
// A candidate's score is the uniformity of its rows times the type score of its cells, as in the
// data-consistency measure of van den Burg, Nazabal and Sutton ("Wrangling messy CSV files by
// detecting row and type patterns", 2019), weighed by the evidence of the header and the quotes:
//
// - Row pattern (`row_pattern_score`). A table's rows share one pattern of L fields; the share of
//   the records it explains, counted only from 90%, times (L - 1) / L, more fields that agree
//   being more evidence. The patterns:
//   1. one count m >= 1 on at least 90% of the voting records, two at least (a comma in decimals,
//      a semicolon in prose or a tab in notes varies from record to record); from 20 records on,
//      90% of all but one, so that a table with one stray record in ten keeps its delimiter
//      wherever the end of the sample falls. A record ending with the candidate (an empty last
//      field) may count as one occurrence fewer: a trailing delimiter on some rows.
//   2. a banner or declarations, then such a table (`banner_length`): a title block, `@attribute`
//      lines, a YAML front matter, a header shorter than its rows. The table starts with a record
//      holding m, 90% of its records hold m, it is at least twice as long as the banner, and no
//      more than one banner record in ten holds m.
//   3. a ragged table under its header (`ragged_under_header`): the only candidate occurring
//      outside quotes; a tidy header (fields non-empty, no space at either end) holding it h >= 2
//      times; no record holds it more than h times, another exactly h times; and at least half of
//      the records hold h or 90% hold it at all. Its rows are the header's less trailing fields.
//   4. rows of a few kinds (`ragged_by_kind`, `H`, `D`, `T` records): the only candidate, on 90%
//      of the records; 90% of the first 256 belong to kinds (first fields shared by two records or
//      more, at most 16 kinds) whose records all hold it the same number of times, the kinds
//      differ in that number, and at most one record in ten has a field with a space at either
//      end.
//   5. a ragged table of tidy fields (`ragged_tidy`): the only candidate, three voting records at
//      least, each holding it between tidy fields twice or more if it is the tab (optional
//      trailing fields, lists of any length), eight times or more if not (`name:a|b|c|...`). A
//      comma, semicolon or bar is punctuation inside values too, but not in a list that long.
//      Or the bar, which prose seldom holds, once or more on every record (three at least), 90%
//      of them tidy, when every other candidate present fails a test (`ragged_unrivalled`):
//      records of two kinds over lists of any length (`word|2` over two `(noun)|a|b|c` lists, a
//      comma inside brackets in a few of them).
//   6. a lone record (`lone_header`): quoted fields (`"school","ecole"`: the candidate stands
//      between quoted fields); or tidy fields and no other candidate, at least 6 of them (2 of the
//      tab); or tidy fields over the record after it, which the end of the sample cuts and which
//      takes more than half of the sample, holding the candidate as often (`id,text` above a text
//      longer than the sample); or tidy fields under a comment line, directly above, holding the
//      candidate as often, twice or more (a commented header, `#CHROM<TAB>POS<TAB>...`). A header
//      of two or three names, or a one-line JSON text, is not.
//   7. sections (`in_sections`): the only candidate; records set apart by blank or comment lines,
//      each section a heading record over rows of one count, sections of three records or more
//      holding three records in four and differing in their counts (two tables one under another;
//      `Species<TAB>9<TAB>9` over its rows). A comma, semicolon or bar needs short values, as in
//      pattern 4.
//   8. tab rows among headings (`headed_tab_rows`): the tab, two records in three holding the
//      table's count, the others (of the first 256) holding it fewer than half as often and
//      recurring as headings of a kind of three records or more (`Panel<TAB>name` above each
//      panel's rows), all but one record in ten.
//   Patterns 3 to 8 explain every record; rows of no pattern score nothing, since a text's lines
//   take several lengths as well as a table's do.
// - Type score (`type_score`): the share of the cells holding a value of a type (`typed_value`): a
//   quoted field the reader accepts, a number (decimal commas included), or text holding no other
//   candidate once blanks around it are left out; a field before another holding columns aligned
//   by spaces (words apart by three spaces or more, or three pieces apart by two or more) or a
//   note (a '#' after a blank) holds no value. A candidate inside a value is a sign
//   that the value runs across the real delimiter. Four typed cells more than seen are counted, so
//   that a few cells are little evidence (`a;b;c,d` over `1;2;3,4` stays undecided).
// - Evidence: a header that does not hold the table's count, or a banner in its place, weighs
//   0.75; the quoted fields a candidate reads cleanly add up to as much again, for the candidate
//   reading the most (`"Ana",12` over `"Rui",7`: the comma stands between quoted fields).
// - Tests (`passes_tests`), which rule a candidate out whatever its score, since a text fails them
//   however uniform its lines are:
//   - `header_written_otherwise`: the line directly above the first record holding the candidate
//     (no blank line between) holds no candidate and splits, at runs of spaces or at colons, into
//     as many parts as that record has fields: it is the header, written with another separator
//     (`object:position:rotation` over `tree:-48.0,0.0,-18.0:0.0`). A banner lifts this.
//   - `starts_with_assignment`: the table's first record starts with a name and '=', a space on
//     either side of it or a bracket, a quote or the line's end after it: the table is the value
//     of a setting in a configuration file (`tiles = { "row", "column", "tag"` over the list's
//     rows, below `[section]` and `key = value` lines), not the file's table (`fr_C=O`, a
//     formula, is a value).
//   - `reads_quotes`: a closing quote followed by anything but the candidate, a line break or the
//     end occurs in more than one record in ten (one such record is always allowed):
//     `"Silva, Ana";12,5` read on the comma breaks at every quoted field.
//   - `separates`: in fewer than half of the records are some field before an occurrence and some
//     field after one non-empty (a semicolon ending SQL statements, ";;" opening Lisp comments),
//     unless every record holds it the same number of times, twice or more, nearly every one
//     ending with it (a sheet's rows padded to one width, `<TAB>Notes:<TAB><TAB><TAB>`).
//   - `aligned_by_spaces`: more than half of the records have, in a field before an occurrence,
//     words aligned by runs of three spaces or more, and such fields are at least one in eight.
//   - `keys_with_values`: 90% of the records start with a field ending in ':' or '='.
//   - `inside_brackets`: 90% of the occurrences lie inside brackets opened earlier in the record
//     ('[', '(' or '{'): items of lists inside values (`@name@filter@[4718,10030,11796]`).
//   - `aligned_in_runs`, of the tab: 90% of the records under the names (a comment line directly
//     above the first record holding the tab, else that record) hold it more often than the names
//     do, and as often once each run of tabs counts once: runs of tabs pad the columns to the
//     names (`x<TAB>a<TAB><TAB>0` under `#name<TAB>type<TAB>scale`). Empty fields that the names
//     have columns for pad nothing (`a<TAB><TAB>b` under `x<TAB>y<TAB>z`).
//   - `tabs_inside_fields`: a candidate other than the tab has tabs inside its fields in more than
//     half of its records while the tab's own most common count is held by more than half of the
//     records (`gi|12345|ref|` identifiers, comma-terminated lists inside tab fields), unless the
//     tab pads the candidate.
//   - `pads_another`: every occurrence sits right after an occurrence of another candidate, which
//     occurs as often (`a;<TAB>b;<TAB>c`), unless the tab pads the candidate itself.
//   And the tab scores nothing when it pads another candidate that has a row pattern and passes
//   the tests: read on the tab, 90% of the records have a field that is that candidate alone
//   (`key<TAB>;<TAB>value`, `1<TAB>|<TAB>root<TAB>|`).
//
// "Runs of spaces" (`runs_of_spaces_score`) is scored the same way on the lines themselves:
// pieces between runs of two spaces or more, or of two tabs or more (a single space stays inside a
// column, as between the words of a name; a single tab is a candidate's; a '#' after a blank opens
// a note), the
// share of the lines in the most common number of columns L >= 2, times (L - 1) / L, times the
// type score of the pieces, which are untyped when they hold a candidate or cut a quoted value
// (`18,'no  '`: an odd number of quote marks). It beats a candidate
// that sits inside one column of a space-aligned table (`node,way   access   text`) or before a
// free-text last column (`255   0   0<TAB>red`), or a tab that aligns columns in runs
// (`255 250 250<TAB><TAB>snow`), and loses to a candidate that spaces only pad
// (`0041..005A    ; Latin`), whose pieces hold it.
//
// "No delimiter" scores NO_DELIMITER_SCORE (0.05): a candidate whose rows have a pattern but whose
// cells are nearly all untyped does not beat it, nor does any sample in which no candidate has a
// pattern.
//
// The margin: on the real-file corpus (tests/data/real) the named files' scores stand at 1.9 times
// their best rival or more, and the files a reader refuses whose bytes reach detection at 1.6 or
// less (two candidates both making a table, `id,'NAME',#1;2`; a tab aligning columns in runs);
// a wrong delimiter splits every record silently and fills the report with column-count errors,
// while a refusal costs the user one choice, so the margin leans to refusing.
//
// Cost: one pass per candidate occurring in the sample, and one over the lines for runs of spaces,
// and no allocation: the records holding each count are tallied in a fixed table on the stack (a
// record holding a candidate more than 1,023 times, far past the column limit, agrees with no
// other), as are the counts, starts and first fields of the first 256 records (where a banner
// must end, and where row kinds and headings are learnt), the row kinds and the lines by their
// number of columns (up to 62); sections are followed as the records pass.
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
constexpr std::size_t BAR = 3;  // index of the vertical bar
static_assert(CANDIDATES[BAR] == '|');
constexpr std::uint64_t MIN_SHARE_PERCENT = 90;
// From this many voting records on, one record more than the share allows may disagree.
constexpr std::uint64_t MIN_RECORDS_FOR_ONE_MORE = 20;
// Records holding a candidate more often than this never agree: such a record is far past the
// column limit, and the counts are tallied in a fixed table.
constexpr std::size_t MAX_AGREEING_COUNT = 1023;
// A lone record of unquoted fields is a header with this many fields or more.
constexpr std::size_t MIN_LONE_FIELDS = 6;
// Or, of the tab, with this many fields or more: a tab between tidy fields is no punctuation.
constexpr std::size_t MIN_LONE_TAB_FIELDS = 2;
// A ragged table of tidy fields holds the tab this many times on every record at least, or
// another candidate this many times: a list that long is no punctuation.
constexpr std::size_t MIN_RAGGED_TAB_COUNT = 2;
constexpr std::size_t MIN_RAGGED_LIST_COUNT = 8;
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

// True when a line starting with `c` may be a comment line or open a C comment.
constexpr bool may_open_comment(char c) { return c == ' ' || c == '/' || is_comment_mark(c); }

// Where the comment at `pos` ends, or `pos` when none starts there: a comment line (its first
// character other than a space is a comment mark) ends at its line break; a C comment opened
// there by "/*" ends with the line holding its "*/", or with the sample.
std::size_t comment_end(std::string_view s, std::size_t pos) {
  std::size_t first = pos;
  while (first < s.size() && s[first] == ' ') ++first;
  if (first == s.size()) return pos;
  if (is_comment_mark(s[first])) return line_end(s, first);
  if (s[first] != '/' || first + 1 == s.size() || s[first + 1] != '*') return pos;
  const std::size_t close = s.find("*/", first + 2);
  return close == std::string_view::npos ? s.size() : line_end(s, close + 2);
}

// True when some non-blank line of `s` is not a comment line nor in a C comment.
bool has_uncommented_line(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t end = comment_end(s, pos);
    if (end == pos && !is_line_break(s[pos])) return true;
    pos = line_end(s, end);
    if (pos < s.size()) pos = skip_line_break(s, pos);
  }
  return false;
}

// A mark that opens the lines of a banner, and no line of a table: `@HD`, `@SQ` header lines over
// the records of an alignment file, `*`, `/`, `=`, `[`, `<` ... lines of a title block, `;`
// comment lines of an ini file.
constexpr bool is_banner_mark(char c) {
  return c == '@' || c == '*' || c == '/' || c == '=' || c == '[' || c == '<' || c == '>' ||
         c == '~' || c == '$' || c == '&' || c == '^' || c == '`' || c == ':' || c == '\\' ||
         c == '?' || c == ';';
}

// The first character of the line at `pos` other than a space, or '\n' when there is none.
char first_mark(std::string_view s, std::size_t pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  return pos < s.size() && !is_line_break(s[pos]) ? s[pos] : '\n';
}

// Where the lines after a banner of marked lines start, or 0: when the sample's first non-blank
// lines all start (spaces aside) with one banner mark, other lines follow, and none of them
// starts with it, those lines are a banner and do not vote, as comment lines do not. Comment
// lines count for neither.
std::size_t marked_banner_end(std::string_view s) {
  std::size_t pos = 0;
  char mark = '\n';
  std::size_t end = 0;  // the start of the first line after the banner
  for (; pos < s.size(); pos = skip_line_break(s, line_end(s, comment_end(s, pos)))) {
    const std::size_t comment = comment_end(s, pos);
    const std::size_t line_stop = line_end(s, comment);
    const char first = first_mark(s, pos);
    if (first != '\n' && comment == pos) {
      if (mark == '\n') {
        if (!is_banner_mark(first)) return 0;
        mark = first;
      } else if (first != mark && end == 0) {
        end = pos;
      } else if (first == mark && end != 0) {
        return 0;  // a later line starts with the mark too
      }
    }
    if (line_stop == s.size()) break;
  }
  return end;
}

// True when `field` ends, spaces aside, in ':' or '=', as the key of a key-value line does.
bool ends_as_key(std::string_view field) {
  const std::size_t last = field.find_last_not_of(' ');
  return last != std::string_view::npos && (field[last] == ':' || field[last] == '=');
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_candidate(char c) { return c == ',' || c == ';' || c == '\t' || c == '|'; }

// True when `text` is an exponent's digits, with a sign before them or not.
bool is_exponent(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// True when `text`, spaces around it aside, is a number: digits in groups joined by single '.' or
// ',' (decimal and thousands marks either way), a sign before them, and an exponent or a '%' after.
bool is_number(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  bool digits = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digits = true;
      continue;
    }
    const bool joins_digits =
        (c == '.' || c == ',') && i + 1 < text.size() && is_digit(text[i + 1]);
    if (joins_digits) continue;
    if ((c == 'e' || c == 'E') && digits) return is_exponent(text.substr(i + 1));
    return c == '%' && digits && i + 1 == text.size();
  }
  return digits;
}

// True when unquoted `text`, blanks around it aside, is a value of a type: a number (a decimal
// comma included), or text holding no candidate. A candidate inside a value is a sign that the
// value runs across the real delimiter.
bool typed_value(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return is_number(text) || std::none_of(text.begin(), text.end(), is_candidate);
}

// True when `text` starts, spaces aside, with a name (letters, digits, '_', '-', '.') and '=',
// with a space on either side of it or before a bracket, a quote or the line's end: a setting of
// a configuration file, whose value a table on the candidate would then be (`tiles = { "row",
// "column", "tag"` over rows of a list). A name joined to more text by '=' is a value, such as a
// formula (`fr_C=O`).
bool starts_with_assignment(std::string_view text) {
  const auto in_name = [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-' || c == '.';
  };
  const std::size_t name = text.find_first_not_of(' ');
  if (name == std::string_view::npos) return false;
  std::size_t i = name;
  while (i < text.size() && in_name(text[i])) ++i;
  if (i == name) return false;
  const std::size_t after_name = i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || text[i] != '=') return false;
  // `fr_C=O` is a value, a formula; `name = {`, `name =` and `name=[` open a setting's value.
  const char next = i + 1 < text.size() ? text[i + 1] : '\n';
  return i > after_name || next == ' ' || is_line_break(next) || next == '{' || next == '[' ||
         next == '(' || next == '"' || next == '\'';
}

// How many pieces of text `text` holds between runs of two spaces or more.
std::size_t pieces_between_double_spaces(std::string_view text) {
  std::size_t pieces = 0;
  for (std::size_t i = text.find_first_not_of(' '); i < text.size();
       i = text.find_first_not_of(' ', i)) {
    ++pieces;
    i = std::min(text.find("  ", i), text.size());
  }
  return pieces;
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

// What one record shows about the candidate it is read with.
struct RecordFacts {
  std::size_t begin = 0;          // where the record starts in the sample
  std::size_t end = 0;            // where it ends: its line break, or the end of the sample
  std::size_t count = 0;          // occurrences outside quotes
  std::size_t clean_quoted = 0;   // quoted fields closed by a quote the reader accepts
  std::size_t first_field = 0;    // the length of the first field (from `begin`)
  std::size_t typed = 0;          // fields holding a value of a type (`typed_value`)
  bool empty_last = false;        // the last field is empty: the record ends with the candidate
  std::size_t bracketed = 0;      // occurrences inside brackets: '[', '(' or '{' opened before them
  bool after_gap = false;         // a blank or comment line directly before it
  std::size_t comment_above = 0;  // occurrences in a comment line directly above it
  std::size_t above_repeats = 0;  // of those, occurrences right after another
  std::size_t repeated = 0;       // occurrences right after another: an empty field between
  bool in_note = false;           // the candidate in a note set apart by a tab (`<TAB># a, b`)
  bool all_quoted = true;         // every field quoted
  bool broken_quote = false;      // a closing quote followed by other text
  bool other_candidate = false;   // another candidate outside quotes
  bool split = false;             // non-empty fields on both sides of an occurrence
  bool tidy_fields = true;        // every field non-empty, no space at either end
  bool spaced = false;            // an unquoted field with a space at either end
  std::size_t aligned = 0;        // unquoted fields of words aligned by runs of spaces
  bool keyed = false;             // the first field ends in ':' or '='
  bool tab_in_field = false;      // a tab inside a field (when the candidate is not the tab)
  std::uint8_t lone_marks = 0;    // bit i: a field that is candidate i alone, with spaces around
  std::array<std::size_t, CANDIDATES.size()> after{};  // occurrences right after candidate i
};

// How the reader on one candidate sees a byte of unquoted text.
enum : std::uint8_t { ORDINARY, FIELD_END, OTHER_CANDIDATE, SPACE, NOTE_MARK, OPENING, CLOSING };

// Reads a sample as CSV split on one candidate, record by record, in the reader's grammar: gaps
// (blank and comment lines) between records, fields within a record, quoted or not, and what
// ends each field (the candidate, a line break or the end of the sample).
class RecordReader {
 public:
  RecordReader(std::string_view s, char d, bool truncated, bool skip_comments)
      : s_(s), d_(d), truncated_(truncated), skip_comments_(skip_comments) {
    for (char c : CANDIDATES) kind_[byte(c)] = OTHER_CANDIDATE;
    kind_[' '] = SPACE;
    kind_['#'] = NOTE_MARK;
    kind_['['] = kind_['('] = kind_['{'] = OPENING;
    kind_[']'] = kind_[')'] = kind_['}'] = CLOSING;
    kind_['\r'] = kind_['\n'] = kind_[byte(d)] = FIELD_END;
  }

  // The facts of the next voting record, or false when none is left: the sample ends, or what
  // remains is a record cut by the end of a truncated sample or still inside an open quote.
  bool next(RecordFacts& r) {
    if (done_) return false;
    r = RecordFacts{};
    r.after_gap = skip_gaps(r);
    if (pos_ >= s_.size()) return false;
    r.begin = pos_;
    depth_ = 0;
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
          if (depth_ > 0) ++r.bracketed;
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

  // Notes what stands right before an occurrence: another occurrence (an empty field between),
  // or another candidate.
  void note_after(char previous, RecordFacts& r) const {
    if (previous == d_) ++r.repeated;
    if (kind_[byte(previous)] != OTHER_CANDIDATE) return;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
      if (previous == CANDIDATES[i]) ++r.after[i];
  }

  // Skips blank lines, and comment lines when they do not vote; true when it skipped any.
  // `r.comment_above` gets how often the candidate occurs in the comment directly above the next
  // record, with no blank line between (a commented header, `#CHROM<TAB>POS<TAB>...`), or 0, and
  // `r.above_repeats` how many of those occurrences follow another directly.
  bool skip_gaps(RecordFacts& r) {
    const std::size_t start = pos_;
    std::size_t comment = 0, comment_stop = 0;  // the last comment skipped, if directly above
    bool blank_after = false;
    while (pos_ < s_.size()) {
      if (is_line_break(s_[pos_])) {
        blank_after = true;  // a blank line: the record's own line break is already passed
        pos_ = skip_line_break(s_, pos_);
      } else if (skip_comments_ && may_open_comment(s_[pos_]) && comment_end(s_, pos_) != pos_) {
        comment = pos_;
        comment_stop = comment_end(s_, pos_);
        blank_after = false;
        pos_ = comment_stop;
        if (pos_ < s_.size()) pos_ = skip_line_break(s_, pos_);
      } else {
        break;
      }
    }
    if (comment_stop > comment && !blank_after) {
      for (std::size_t i = comment; i < comment_stop; ++i) {
        if (s_[i] != d_) continue;
        ++r.comment_above;
        if (i > comment && s_[i - 1] == d_) ++r.above_repeats;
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
    const bool last = pos_ == s_.size() || s_[pos_] != d_;
    // Words aligned by spaces count before a delimiter only: a last field is often a note.
    // A field before another holding columns aligned by spaces, or a note, holds no value.
    const bool aligned = !last && aligned_words(field);
    if (typed_ && !aligned && (last || !note_in_field_)) ++r.typed;
    if (last) r.empty_last = empty && r.count > 0;
    if (pos_ == s_.size()) return FieldEnd::END;
    if (last) return FieldEnd::LINE_BREAK;
    if (aligned) ++r.aligned;
    return FieldEnd::DELIMITER;
  }

  // A quoted field: up to the first quote that is not doubled. False when it is still open at the
  // end of the sample.
  bool read_quoted(RecordFacts& r) {
    typed_ = false;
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
      typed_ = true;
    }
    return true;
  }

  std::string_view read_unquoted(RecordFacts& r) {
    const std::size_t start = pos_;
    field_start_ = pos_;
    third_space_ = std::string_view::npos;
    other_in_field_ = false;
    note_in_field_ = false;
    read_text(r);
    const std::string_view field = s_.substr(start, pos_ - start);
    r.all_quoted = false;
    note_unquoted(field, r);
    typed_ = !other_in_field_ || typed_value(field);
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
      if (k == OPENING || k == CLOSING) {
        depth_ = k == OPENING ? depth_ + 1 : (depth_ > 0 ? depth_ - 1 : 0);
        continue;
      }
      if (k == NOTE_MARK) {  // a '#' after a blank opens a note, no value
        note_in_field_ = note_in_field_ || (pos_ > field_start_ && is_blank(s_[pos_ - 1]));
        if (d_ != '\t' && pos_ > field_start_ && s_[pos_ - 1] == '\t') {
          // A note set apart by a tab ends the record: what it holds is no field, though the
          // candidate occurs in it still.
          r.tab_in_field = true;
          r.other_candidate = true;
          const std::size_t end = line_end(s_, pos_);
          r.in_note = r.in_note || s_.substr(pos_, end - pos_).find(d_) != std::string_view::npos;
          pos_ = end;
          return;
        }
        continue;
      }
      r.other_candidate = true;
      other_in_field_ = true;
      if (s_[pos_] == '\t') r.tab_in_field = true;
    }
  }

  // Notes the third space of a run of spaces after text in the unquoted field being read.
  void note_space() {
    if (third_space_ == std::string_view::npos && pos_ >= field_start_ + 3 && s_[pos_ - 1] == ' ' &&
        s_[pos_ - 2] == ' ' && s_[pos_ - 3] != ' ')
      third_space_ = pos_;
  }

  // True when the unquoted `field` just read holds columns aligned by spaces: text, a run of three
  // spaces or more, and more text, or three pieces of text between runs of two spaces or more (two
  // spaces once are often a padded name).
  bool aligned_words(std::string_view field) const {
    if (third_space_ != std::string_view::npos &&
        field.find_first_not_of(' ', third_space_ - field_start_) != std::string_view::npos)
      return true;
    return field.find("  ") != std::string_view::npos && pieces_between_double_spaces(field) >= 3;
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
  bool other_in_field_ = false;  // another candidate in that field
  bool note_in_field_ = false;   // a note in that field: a '#' after a blank
  std::size_t depth_ = 0;        // brackets open in the record's unquoted text
  bool typed_ = false;           // the field just read holds a value of a type
  // In that field, the third space of the first run of three or more after text, if any.
  std::size_t third_space_ = std::string_view::npos;
  bool done_ = false;
  std::optional<std::size_t> long_cut_count_;
};

// What the voting records show about one candidate.
struct Tally {
  bool present = false;       // occurs outside quotes in a voting record
  std::uint64_t records = 0;  // voting records, from the first one holding the candidate
  std::size_t count = 0;      // m, the count (>= 1) most records hold; the least such count
  std::uint64_t holding = 0;  // records holding exactly m
  // The most records holding one count m >= 1 once a delimiter ending a record is left out.
  std::uint64_t holding_less_trailing = 0;
  std::size_t header_count = 0;  // h, the count in the first voting record
  bool header_tidy = false;
  bool header_quoted = false;  // every field of the first voting record quoted
  bool header_alone = false;   // no other candidate in the first voting record
  // The comment line directly above the first voting record holds the candidate as often, twice
  // or more: the table's header, commented (`#CHROM<TAB>POS<TAB>ID`).
  bool header_commented = false;
  // The names a header gives: the comment line directly above the first voting record when it
  // holds the candidate, else that record; its occurrences, and those left when each run of them
  // counts once.
  bool names_in_comment = false;
  std::size_t names_occurrences = 0;
  std::size_t names_once_per_run = 0;
  // Records holding the candidate more often than the names, and as often once each run counts
  // once: runs of it pad the columns to the names.
  std::uint64_t padded_in_runs = 0;
  bool header_elsewhere = false;     // the line above the first voting record is its header
  bool assigned = false;             // the table's first record starts with `name =`
  std::uint64_t holding_header = 0;  // records holding exactly h
  std::uint64_t holding_any = 0;     // records holding it at least once
  std::uint64_t banner = 0;          // records before the table, when a banner opens the sample
  std::uint64_t banner_holding = 0;  // records of the table after the banner holding m
  std::uint64_t fields = 0;          // fields of the voting records
  std::uint64_t typed = 0;           // such fields holding a value of a type
  std::size_t max_count = 0;
  std::uint64_t occurrences = 0;
  std::array<std::uint64_t, CANDIDATES.size()> after{};  // occurrences right after candidate i
  bool row_types = false;  // records of a few kinds, each kind with its own count
  bool sectioned = false;  // sections of a heading and rows of one count (`Sections`)
  bool headed = false;     // rows of one count among heading rows of a few kinds
  std::uint64_t clean_quoted = 0;
  std::uint64_t broken_quote = 0;  // records with a broken quote
  std::uint64_t split = 0;
  std::uint64_t spaced = 0;
  std::uint64_t aligned = 0;         // records with words aligned by spaces in a field
  std::uint64_t aligned_fields = 0;  // such fields
  std::uint64_t keyed = 0;
  std::uint64_t bracketed = 0;  // occurrences inside brackets
  std::uint64_t tab_in_field = 0;
  std::array<std::uint64_t, CANDIDATES.size()> lone_mark{};  // records with a lone candidate i
  std::uint64_t tidy = 0;          // records whose fields are all non-empty, no space at either end
  std::uint64_t ending_empty = 0;  // records ending with the candidate: an empty last field
  std::size_t min_count = SIZE_MAX;  // the fewest occurrences in a record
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
  t.header_commented = r.count >= 2 && r.comment_above == r.count;
  t.names_in_comment = r.comment_above > 0;
  t.names_occurrences = t.names_in_comment ? r.comment_above : r.count;
  t.names_once_per_run =
      t.names_in_comment ? r.comment_above - r.above_repeats : r.count - r.repeated;
}

void add_record(Tally& t, const RecordFacts& r) {
  if (r.count == t.header_count) ++t.holding_header;
  if (r.count > t.names_occurrences && r.count - r.repeated == t.names_once_per_run)
    ++t.padded_in_runs;
  if (r.count > 0) {
    t.present = true;
    ++t.holding_any;
  }
  t.present = t.present || r.in_note;
  t.max_count = std::max(t.max_count, r.count);
  t.occurrences += r.count;
  t.fields += r.count + 1;
  t.typed += r.typed;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) t.after[i] += r.after[i];
  t.clean_quoted += r.clean_quoted;
  t.broken_quote += r.broken_quote ? 1 : 0;
  t.split += r.split ? 1 : 0;
  t.spaced += r.spaced ? 1 : 0;
  t.aligned += r.aligned > 0 ? 1 : 0;
  t.aligned_fields += r.aligned;
  t.keyed += r.keyed ? 1 : 0;
  t.bracketed += r.bracketed;
  t.tab_in_field += r.tab_in_field ? 1 : 0;
  t.tidy += r.tidy_fields ? 1 : 0;
  t.ending_empty += r.empty_last ? 1 : 0;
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

  // Records in kinds of `least` records or more, each kind of one count; none when some first
  // field found no room among the kinds.
  std::uint64_t kinded(std::uint64_t least) const {
    std::uint64_t records = 0;
    for (std::size_t k = 0; k < used_; ++k)
      if (kinds_[k].records >= least && kinds_[k].same_count) records += kinds_[k].records;
    return unkinded_ == 0 ? records : 0;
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

// Sections of records set apart by blank or comment lines, each a heading record over rows of
// one count: tables one under another (seven fields, then ten), or sections of values headed by
// their names and sizes (`Species<TAB>9<TAB>9` over its rows).
class Sections {
 public:
  void add(bool starts_section, std::size_t count) {
    if (starts_section) close();
    if (records_ == 1) {
      rows_count_ = count;
    } else if (records_ > 1 && count != rows_count_) {
      all_uniform_ = false;
    }
    ++records_;
  }

  // Every section's rows hold one count, sections of three records or more hold at least three
  // records in four, and two of them differ in their count.
  bool table(std::uint64_t records) {
    close();
    return all_uniform_ && counts_differ_ && long_records_ * 4 >= records * 3;
  }

 private:
  static constexpr std::uint64_t MIN_LONG_SECTION = 3;

  void close() {
    if (records_ >= MIN_LONG_SECTION) {
      long_records_ += records_;
      if (long_sections_ > 0 && rows_count_ != first_count_) counts_differ_ = true;
      if (long_sections_++ == 0) first_count_ = rows_count_;
    }
    records_ = 0;
  }

  std::uint64_t records_ = 0;   // in the open section
  std::size_t rows_count_ = 0;  // the count of the open section's rows
  bool all_uniform_ = true;
  std::uint64_t long_sections_ = 0, long_records_ = 0;
  std::size_t first_count_ = 0;  // the count of the first long section's rows
  bool counts_differ_ = false;
};

// The banner: the fewest leading records after which the table holds m in at least 90% of its
// records, starting with a record that holds it, and is at least twice as long as the banner,
// whose records hold m no more than one in ten. `first_counts` are the counts of the first voting
// records.
std::uint64_t banner_length(Tally& t,
                            const std::array<std::uint16_t, MAX_BANNER_RECORDS>& first_counts) {
  if (t.count == 0) return 0;
  const std::uint64_t limit = std::min<std::uint64_t>(t.records, MAX_BANNER_RECORDS);
  std::uint64_t holding_before = 0;
  for (std::uint64_t s = 1; s < limit; ++s) {
    if (first_counts[s - 1] == t.count) ++holding_before;
    const std::uint64_t rest = t.records - s;
    if (rest < 2 * s) return 0;
    if (first_counts[s] == t.count && holding_before * 10 <= s &&
        at_least_share(t.holding - holding_before, rest, MIN_SHARE_PERCENT)) {
      t.banner_holding = t.holding - holding_before;
      return s;
    }
  }
  return 0;
}

// A heading recurs: a kind of heading rows holds this many records at least.
constexpr std::uint64_t MIN_HEADINGS_OF_A_KIND = 3;

// Rows of the table's count m, two records in three at least, among heading rows of a few kinds
// (`Panel<TAB>PowerPlex_16<TAB>null` above each panel's rows): of the first records, those not
// holding m hold it, fewer than m / 2 times, and belong to kinds of three records or more (first
// fields shared, one count each), all but one record in ten. Learnt from the first records, as
// row kinds are. Rows that leave out an optional last field are no headings.
bool headed_rows(const Tally& t, std::string_view s,
                 const std::array<std::uint16_t, MAX_BANNER_RECORDS>& first_counts,
                 const std::array<std::size_t, MAX_BANNER_RECORDS>& first_begins,
                 const std::array<std::size_t, MAX_BANNER_RECORDS>& first_fields) {
  if (t.count == 0 || t.holding * 3 < t.records * 2) return false;
  const std::uint64_t seen = std::min<std::uint64_t>(t.records, MAX_BANNER_RECORDS);
  RowKinds headings;
  std::uint64_t rows = 0;
  for (std::uint64_t i = 0; i < seen; ++i) {
    if (first_counts[i] == t.count) {
      ++rows;
    } else if (first_counts[i] > 0 && first_counts[i] * 2 < t.count) {  // shorter than half
      headings.add(s.substr(first_begins[i], first_fields[i]), first_counts[i]);
    }
  }
  const std::uint64_t headed = headings.kinded(MIN_HEADINGS_OF_A_KIND);
  return headed > 0 && at_least_share(rows + headed, seen, MIN_SHARE_PERCENT);
}

Tally tally_candidate(std::string_view s, char d, bool truncated, bool skip_comments) {
  Tally t;
  if (s.find(d) == std::string_view::npos) return t;
  std::array<std::uint32_t, MAX_AGREEING_COUNT + 1> records_holding{};        // by count
  std::array<std::uint32_t, MAX_AGREEING_COUNT + 1> records_less_trailing{};  // by count less that
  std::array<std::uint16_t, MAX_BANNER_RECORDS> first_counts{};
  std::array<std::size_t, MAX_BANNER_RECORDS> first_begins{};  // where those records start
  std::array<std::size_t, MAX_BANNER_RECORDS> first_fields{};  // and their first fields' lengths
  RecordReader reader(s, d, truncated, skip_comments);
  RowKinds kinds;
  Sections sections;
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
    if (t.records < MAX_BANNER_RECORDS) {
      first_counts[t.records] = static_cast<std::uint16_t>(std::min<std::size_t>(r.count, 0xFFFF));
      first_begins[t.records] = r.begin;
      first_fields[t.records] = r.first_field;
    }
    ++t.records;
    if (t.records <= MAX_BANNER_RECORDS) kinds.add(s.substr(r.begin, r.first_field), r.count);
    if (r.count <= MAX_AGREEING_COUNT) {
      ++records_holding[r.count];
      ++records_less_trailing[r.count - (r.empty_last ? 1 : 0)];
    }
    sections.add(t.records == 1 || r.after_gap, r.count);
    add_record(t, r);
  }
  t.sectioned = sections.table(t.records);
  t.long_cut_count = reader.long_cut_count();
  t.holding_less_trailing =
      *std::max_element(records_less_trailing.begin() + 1, records_less_trailing.end());
  for (std::size_t count = 1; count <= MAX_AGREEING_COUNT; ++count) {
    if (records_holding[count] > t.holding) {
      t.count = count;
      t.holding = records_holding[count];
    }
  }
  if (!consistent(t)) t.banner = banner_length(t, first_counts);
  if (t.records > 0) t.assigned = starts_with_assignment(s.substr(first_begins[t.banner]));
  t.row_types = kinds.typed(std::min<std::uint64_t>(t.records, MAX_BANNER_RECORDS));
  t.headed = headed_rows(t, s, first_counts, first_begins, first_fields);
  return t;
}

// The shapes of a table.

// The tab, in rows of one count among heading rows of a few kinds. A tab is no punctuation, so
// it needs not be the only candidate (the rows' last field may hold a list of commas).
bool headed_tab_rows(const Tally& t, bool is_tab) { return is_tab && t.headed; }

// The only candidate, in sections apart by blank or comment lines, each a heading over rows of
// one count, the counts differing from section to section. A comma, semicolon or bar must stand
// in short values rather than running text, as in rows of a few kinds (prose in paragraphs puts
// a space after its commas); a tab is no punctuation.
bool in_sections(const Tally& t, bool alone, bool is_tab) {
  return alone && t.sectioned && (is_tab || t.spaced * 10 <= t.records);
}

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
// (`id,text` above a text longer than the sample), or tidy fields under a commented header that
// holds the candidate as often (`#CHROM<TAB>POS<TAB>...` over one record).
bool lone_header(const Tally& t, bool is_tab) {
  if (t.records != 1 || t.header_count == 0) return false;
  const bool tidy_alone = t.header_tidy && t.header_alone;
  const std::size_t least_fields = is_tab ? MIN_LONE_TAB_FIELDS : MIN_LONE_FIELDS;
  return t.header_quoted || (t.header_count + 1 >= least_fields && tidy_alone) ||
         (tidy_alone && t.long_cut_count == t.header_count) ||
         (t.header_tidy && t.header_commented);
}

// The only candidate, in rows of tidy fields (none empty, none with a space at either end) that
// hold it twice or more each if it is the tab, however many times: the rows are ragged (optional
// trailing fields, lists of any length), and nothing else separates their fields. Commas,
// semicolons and bars are punctuation inside values too (prose, short lists), so they need
// eight or more on every row (`Vertex:MEG 0633|MEG 0632|...`); a tab between tidy
// fields on every line is no punctuation.
bool ragged_tidy(const Tally& t, bool alone, bool is_tab) {
  return alone && t.records >= 3 && t.tidy == t.records &&
         t.min_count >= (is_tab ? MIN_RAGGED_TAB_COUNT : MIN_RAGGED_LIST_COUNT);
}

// A ragged bar list that no other candidate rivals: every record holds the bar, nearly every one
// between tidy fields, and every other candidate present fails a test (a comma inside brackets
// in a few values). Prose seldom holds a bar, so lists of any length then count, and records of
// two kinds (`word|2` lines, each over that many `(noun)|a|b|c` lists); a comma or semicolon
// that short is punctuation as often.
bool ragged_unrivalled(const Tally& t, bool unrivalled, bool is_bar) {
  return is_bar && unrivalled && t.records >= 3 && t.min_count >= 1 &&
         at_least_share(t.tidy, t.records, MIN_SHARE_PERCENT);
}

// What rules a candidate out.

using Tallies = std::array<Tally, CANDIDATES.size()>;

// At most one record in ten holds a broken quote, and one such record is always allowed.
bool reads_quotes(const Tally& t) {
  return t.broken_quote <= 1 ||
         at_least_share(t.records - t.broken_quote, t.records, MIN_SHARE_PERCENT);
}

// Non-empty fields on both sides of an occurrence in at least half of the records; or every
// record holding the candidate the same number of times, twice or more, and nearly every one
// ending with it: a sheet saved with every row padded to one width by empty trailing fields, whose
// rows hold a note each (`<TAB>Notes:<TAB><TAB><TAB>`).
bool separates(const Tally& t) {
  const bool padded_to_width = t.count >= 2 && t.holding == t.records &&
                               at_least_share(t.ending_empty, t.records, MIN_SHARE_PERCENT);
  return t.split * 2 >= t.records || padded_to_width;
}

// More than half of the records have words aligned by runs of spaces inside a field, and such
// fields are at least one in eight: spaces separate columns too, and the candidate is not the one
// separator. (A wide table with one text column of padded words is still a table.)
bool aligned_by_spaces(const Tally& t) {
  return t.aligned * 2 > t.records && t.aligned_fields * 8 >= t.occurrences + t.records;
}

// Nearly every record's first field is a key (ending in ':' or '='): key-value lines.
// Nearly all occurrences (90%) lie inside brackets: the candidate separates the items of lists
// inside values
// (`@name@filter@[4718,10030,11796]`), not the fields.
bool inside_brackets(const Tally& t) {
  return at_least_share(t.bracketed, t.occurrences, MIN_SHARE_PERCENT);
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

// The tab aligns columns in runs: nearly every record under the names holds it more often than
// they do, and as often once each run of tabs counts once (`x<TAB>a<TAB><TAB>0` under
// `#name<TAB>type<TAB>scale`): the extra tabs pad the columns, as runs of spaces do. Empty fields
// that the names have columns for are no padding (`a<TAB><TAB>b` under `x<TAB>y<TAB>z`).
bool aligned_in_runs(const Tally& t) {
  const std::uint64_t rows = t.records - (t.names_in_comment ? 0 : 1);
  return rows > 0 && at_least_share(t.padded_in_runs, rows, MIN_SHARE_PERCENT);
}

bool tabs_inside_fields(const Tally& t, const Tally& tab) {
  return t.tab_in_field * 2 > t.records && tab.count > 0 && tab.holding * 2 > tab.records;
}

// The tests a candidate's explanation must pass, whatever its score: a text fails them however
// uniform its rows are.
bool passes_tests(const Tallies& tallies, std::size_t i) {
  const Tally& t = tallies[i];
  if ((t.header_elsewhere && t.banner == 0) || t.assigned) return false;
  if (!reads_quotes(t) || !separates(t) || aligned_by_spaces(t) || keys_with_values(t) ||
      inside_brackets(t) || (i == TAB && aligned_in_runs(t)))
    return false;
  const bool padded_by_tab = i != TAB && (tab_pads(tallies[TAB], i) || pads(tallies, TAB, i));
  if (i != TAB && tabs_inside_fields(t, tallies[TAB]) && !padded_by_tab) return false;
  return padded_by_tab || !pads_another(tallies, i);
}

// How uniform the candidate's rows are: when one row pattern of L fields explains at least
// MIN_SHARE_PERCENT of the table's records, that share times (L - 1) / L (more fields that agree
// are more evidence); a ragged table under its header, rows of a few kinds and a ragged tab table
// of tidy fields count as explained whole, each row by its kind or by the header's pattern less
// trailing fields. Rows of no such pattern score nothing: a text's lines take several lengths as
// well as a table's do.
double row_pattern_score(const Tally& t, bool alone, bool is_tab, bool is_bar = false,
                         bool unrivalled = false) {
  const auto fields = static_cast<double>(std::max(t.count, t.header_count) + 1);
  const double per_field = (fields - 1) / fields;
  if (t.records == 1) return lone_header(t, is_tab) ? per_field : 0.0;
  if (ragged_under_header(t, alone) || ragged_by_kind(t, alone) || ragged_tidy(t, alone, is_tab) ||
      ragged_unrivalled(t, unrivalled, is_bar) || in_sections(t, alone, is_tab) ||
      headed_tab_rows(t, is_tab))
    return per_field;
  // A delimiter ending some records (an empty last field) leaves their pattern as it is.
  const std::uint64_t holding = std::max(t.holding, t.holding_less_trailing);
  const std::uint64_t counted = t.records - (t.records >= MIN_RECORDS_FOR_ONE_MORE ? 1 : 0);
  const bool consistent =
      t.count > 0 && holding >= 2 && at_least_share(holding, counted, MIN_SHARE_PERCENT);
  if (!consistent && t.banner == 0) return 0.0;
  double share = 0.0;
  if (t.count > 0 && holding >= 2)
    share = std::min(1.0, static_cast<double>(holding) / static_cast<double>(counted));
  if (t.banner > 0)
    share = std::max(
        share, static_cast<double>(t.banner_holding) / static_cast<double>(t.records - t.banner));
  return share * per_field;
}

// A few cells are little evidence: the type score counts this many typed cells more than seen.
constexpr double TYPE_PRIOR_CELLS = 4;

// The share of cells that hold a value of a type, as if TYPE_PRIOR_CELLS more typed cells were
// seen.
double type_score(std::uint64_t typed, std::uint64_t cells) {
  if (cells == 0) return 0.0;
  return (static_cast<double>(typed) + TYPE_PRIOR_CELLS) /
         (static_cast<double>(cells) + TYPE_PRIOR_CELLS);
}

// A header that does not hold the table's count, or a banner in its place, is weaker evidence
// than one that does.
constexpr double HEADER_DISAGREES = 0.75;

// How well candidate `i` explains the sample: the uniformity of its rows times the type score of
// its cells, weighed by the header and by the quoted fields it reads cleanly (up to twice, for the
// candidate reading the most), or nothing when it fails a test.
double candidate_score(const Tallies& tallies, std::size_t i, bool alone,
                       std::uint64_t most_clean_quoted) {
  const Tally& t = tallies[i];
  if (!t.present || !passes_tests(tallies, i)) return 0.0;
  for (std::size_t j = 0; j < CANDIDATES.size(); ++j)  // the tab padding candidate j
    if (i == TAB && j != TAB && tallies[j].present && tab_pads(tallies[TAB], j) &&
        row_pattern_score(tallies[j], alone, false) > 0 && passes_tests(tallies, j))
      return 0.0;
  bool unrivalled = true;
  for (std::size_t j = 0; j < CANDIDATES.size(); ++j)
    if (j != i && tallies[j].present && passes_tests(tallies, j)) unrivalled = false;
  double score =
      row_pattern_score(t, alone, i == TAB, i == BAR, unrivalled) * type_score(t.typed, t.fields);
  if (t.banner > 0 || t.header_count != t.count) score *= HEADER_DISAGREES;
  if (most_clean_quoted > 0)
    score *= 1.0 + static_cast<double>(t.clean_quoted) / static_cast<double>(most_clean_quoted);
  return score;
}

// The position past the gap between columns at `i` in `line`: spaces, and runs of two tabs or
// more, which align columns as runs of spaces do (a single tab is a candidate's).
std::size_t past_gap(std::string_view line, std::size_t i) {
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
    } else if (line.compare(i, 2, "\t\t") == 0) {
      while (i < line.size() && line[i] == '\t') ++i;
    } else {
      break;
    }
  }
  return i;
}

// `line` without a trailing note: a '#' after a blank opens one.
std::string_view without_note(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if (line[i] == '#' && is_blank(line[i - 1])) return line.substr(0, i);
  return line;
}

// True when `cell`, a piece of a line between runs of spaces, holds a value of a type: a number,
// or text holding no candidate (a tab or another candidate at its end included: it does not pad
// this cell, it separates it from another) and an even number of quote marks, ' or ": a piece
// holding one is a part of a quoted value that the spaces inside it cut (`'no  '`).
bool typed_space_cell(std::string_view cell) {
  if (is_number(cell)) return true;
  std::size_t quotes = 0;
  for (char c : cell) {
    if (is_candidate(c)) return false;
    if (c == '\'' || c == '"') ++quotes;
  }
  return quotes % 2 == 0;
}

// How well runs of spaces explain the sample's lines (blank and comment lines aside, and the last
// line when the end of a truncated sample cuts it): the share of lines that split at runs of two
// spaces or more into the most common number of columns L, two at least, times (L - 1) / L, times
// the type score of the columns. A single space stays inside a column, as between the words of a
// name, and a single tab is a candidate, not a space; runs of two tabs or more align columns as
// runs of spaces do (`255 250 250<TAB><TAB>snow`).
double runs_of_spaces_score(std::string_view s, bool truncated, bool skip_comments) {
  if (s.find("  ") == std::string_view::npos && s.find("\t\t") == std::string_view::npos)
    return 0.0;  // every line is one column
  std::array<std::uint32_t, MAX_SPACE_COLUMNS + 1> lines_by_columns{};
  std::uint64_t lines = 0, cells = 0, typed = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t comment = skip_comments ? comment_end(s, pos) : pos;
    const std::size_t end = line_end(s, comment);
    const bool cut = truncated && end == s.size();
    if (!cut && end > pos && comment == pos) {
      const std::string_view line = without_note(s.substr(pos, end - pos));
      std::size_t columns = 0;
      for (std::size_t i = past_gap(line, 0); i < line.size(); i = past_gap(line, i)) {
        const std::size_t cell_end =
            std::min({line.find("  ", i), line.find("\t\t", i), line.size()});
        ++columns;
        if (typed_space_cell(line.substr(i, cell_end - i))) ++typed;
        i = cell_end;
      }
      ++lines;
      cells += columns;
      ++lines_by_columns[std::min(columns, MAX_SPACE_COLUMNS)];
    }
    pos = end < s.size() ? skip_line_break(s, end) : end;
  }
  if (lines == 0) return 0.0;
  const auto most = std::max_element(lines_by_columns.begin() + 2, lines_by_columns.end() - 1);
  const auto columns = static_cast<double>(most - lines_by_columns.begin());
  return static_cast<double>(*most) / static_cast<double>(lines) * (columns - 1) / columns *
         type_score(typed, cells);
}

// "No delimiter", lines of text, explains any sample this well: a candidate whose rows have a
// pattern but whose cells are nearly all untyped does no better.
constexpr double NO_DELIMITER_SCORE = 0.05;
// A candidate is named only when its score is at least this many times that of every other
// explanation.
constexpr double MARGIN = 1.7;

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
  sample.remove_prefix(marked_banner_end(sample));
  const bool skip_comments = has_uncommented_line(sample);
  Tallies tallies;
  std::size_t present = 0;
  std::uint64_t most_clean_quoted = 0;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) {
    tallies[i] = tally_candidate(sample, CANDIDATES[i], truncated, skip_comments);
    if (tallies[i].present) ++present;
  }
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (tallies[i].present && passes_tests(tallies, i))
      most_clean_quoted = std::max(most_clean_quoted, tallies[i].clean_quoted);
  std::array<double, CANDIDATES.size()> scores{};
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    scores[i] = candidate_score(tallies, i, present == 1, most_clean_quoted);
  const std::size_t best =
      static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  double rival =
      std::max(NO_DELIMITER_SCORE, runs_of_spaces_score(sample, truncated, skip_comments));
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (i != best) rival = std::max(rival, scores[i]);
  if (scores[best] < MARGIN * rival) return std::nullopt;
  return CANDIDATES[best];
}

std::optional<char> detect_delimiter_in(std::string_view text) {
  const std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  return detect_delimiter(sample, sample.size() < text.size());
}

}  // namespace tessary
