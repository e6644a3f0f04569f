// Delimiter detection.
//
// Each candidate (comma, semicolon, tab, vertical bar) is tried on its own: the sample is read with
// the reader's rules as if split on that candidate, and each record tells how often the candidate
// occurs outside quotes and what else the record shows about it. A wrong delimiter splits every
// record in the wrong places without any error, while a refusal costs the user one choice; so a
// candidate is named only on evidence that singles it out, and nothing is named otherwise.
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
// A candidate qualifies when all of these hold:
// 1. Two records at least agree. One record shows no consistency: a header-only file or a one-line
//    JSON document with three semicolons is refused, and the user names the delimiter.
// 2. It is consistent: one count m >= 1 is held by at least 90% of the voting records (a comma in
//    decimals, a semicolon in prose or a tab in notes varies from record to record). Or it is a
//    ragged table that leaves out trailing empty fields: it is the only candidate occurring outside
//    quotes in the voting records; the header holds it h >= 2 times and its fields are non-empty
//    with no space at either end (prose puts a space after its commas); no record holds it more
//    than h times; another record holds it exactly h times; and either at least half of the
//    records hold it exactly h times or at least 90% hold it at all.
// 3. It reads the quotes: a closing quote followed by anything but the candidate, a line break or
//    the end occurs in at most one record in ten (one such record is always allowed). A stray
//    closing quote is the reader's malformed-CSV message to report; but `"Silva, Ana";12,5` read
//    on the comma breaks at every quoted field, and rules the comma out.
// 4. It separates text: in at least half of the voting records some field before an occurrence and
//    some field after one are non-empty. A semicolon ending every SQL or C statement, ";;" opening
//    every Lisp comment line, a comma ending every line of a code table is punctuation.
// 5. A candidate other than the tab does not have tabs inside its fields in more than half of its
//    records while the tab's own most common count (at least 1) is held by more than half of the
//    records: the tab then separates those records, and the bars, commas or semicolons lie inside
//    its fields (identifiers like gi|12345|ref|NC_000001.1|, comma-terminated lists, attribute
//    lists). The exception is padding, next.
//
// When several candidates qualify, a larger count is not evidence; these are, in this order:
// a. Tab padding: when, read on the tab, at least 90% of the records have a field that is another
//    qualifier alone (spaces around it allowed), as in `key<TAB>;<TAB>value`, the tab pads that
//    candidate and drops out.
// b. The header: qualifiers whose header holds their count m outvote those whose header does not
//    (`id;valor;iva` above records like `1;2,5;0,23`).
// c. Quoting: the qualifiers reading the most quoted fields cleanly outvote the others.
// One remaining qualifier is named. Otherwise (`a,b;c,d` on every line) nothing is.
//
// Cost: one pass per candidate occurring in the sample, and no allocation: the records holding
// each count are tallied in a fixed table on the stack (a record holding a candidate more than
// 1,023 times, far past the column limit, agrees with no other).
#include "tessary/sniff.h"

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
// Records holding a candidate more often than this never agree: such a record is far past the
// column limit, and the counts are tallied in a fixed table.
constexpr std::size_t MAX_AGREEING_COUNT = 1023;

constexpr bool is_line_break(char c) { return c == '\n' || c == '\r'; }
constexpr bool is_comment_mark(char c) { return c == '#' || c == '!' || c == '%'; }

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

// What one record shows about the candidate it is read with.
struct RecordFacts {
  std::size_t count = 0;         // occurrences outside quotes
  std::size_t clean_quoted = 0;  // quoted fields closed by a quote the reader accepts
  bool broken_quote = false;     // a closing quote followed by other text
  bool other_candidate = false;  // another candidate outside quotes
  bool split = false;            // non-empty fields on both sides of an occurrence
  bool tidy_fields = true;       // every field non-empty, no space at either end
  bool tab_in_field = false;     // a tab inside a field (when the candidate is not the tab)
  std::uint8_t lone_marks = 0;   // bit i: a field that is candidate i alone, with spaces around
};

// How the reader on one candidate sees a byte of unquoted text.
enum : std::uint8_t { ORDINARY, FIELD_END, OTHER_CANDIDATE };

// Moves `pos` to the end of the unquoted text there (the candidate, a line break or the end),
// noting in `r` the other candidates it passes.
void read_text(std::string_view s, std::size_t& pos, const std::array<std::uint8_t, 256>& kind,
               RecordFacts& r) {
  const std::size_t n = s.size();
  for (; pos < n; ++pos) {
    const std::uint8_t k = kind[static_cast<unsigned char>(s[pos])];
    if (k == ORDINARY) continue;
    if (k == FIELD_END) return;
    r.other_candidate = true;
    if (s[pos] == '\t') r.tab_in_field = true;
  }
}

// Reads `s` as CSV split on `d` and calls `on_record` with the facts of every voting record, in
// order: complete, non-blank, and not a comment line when `skip_comments`.
template <class OnRecord>
void scan_records(std::string_view s, char d, bool truncated, bool skip_comments,
                  OnRecord on_record) {
  const std::size_t n = s.size();
  std::array<std::uint8_t, 256> kind{};  // ORDINARY unless set here
  for (char c : CANDIDATES) kind[static_cast<unsigned char>(c)] = OTHER_CANDIDATE;
  kind['\r'] = kind['\n'] = kind[static_cast<unsigned char>(d)] = FIELD_END;
  std::size_t pos = 0;
  while (pos < n) {
    if (is_line_break(s[pos])) {  // blank record
      pos = skip_line_break(s, pos);
      continue;
    }
    if (skip_comments && is_comment_line(s, pos)) {
      pos = line_end(s, pos);
      if (pos < n) pos = skip_line_break(s, pos);
      continue;
    }
    RecordFacts r;
    bool seen_text = false;  // a non-empty field before the current position
    for (;;) {               // one field per turn; `pos` is at its first character, or at the end
      const std::size_t start = pos;
      bool empty = true;
      if (pos < n && s[pos] == '"') {  // quoted: up to the first quote that is not doubled
        do {
          std::size_t quote = s.find('"', pos + 1);
          if (quote == std::string_view::npos) return;  // still open: record left out
          pos = quote + 1;
        } while (pos < n && s[pos] == '"');
        empty = false;
        if (pos < n && kind[static_cast<unsigned char>(s[pos])] != FIELD_END) {
          r.broken_quote = true;  // the reader rejects this; read on as plain text
          read_text(s, pos, kind, r);
        } else {
          ++r.clean_quoted;
        }
      } else {
        read_text(s, pos, kind, r);
        const std::string_view field = s.substr(start, pos - start);
        empty = field.empty();
        if (!empty && (field.front() == ' ' || field.back() == ' ')) r.tidy_fields = false;
        if (d == '\t') {
          std::size_t first = field.find_first_not_of(' ');
          std::size_t last = field.find_last_not_of(' ');
          if (first != std::string_view::npos && first == last)
            for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
              if (field[first] == CANDIDATES[i]) r.lone_marks |= static_cast<std::uint8_t>(1u << i);
        }
      }
      if (empty) r.tidy_fields = false;
      if (!empty && seen_text && r.count > 0) r.split = true;
      seen_text = seen_text || !empty;
      if (pos == n) {
        if (!truncated) on_record(r);
        return;
      }
      if (s[pos] != d) break;
      ++r.count;
      ++pos;
    }
    on_record(r);
    pos = skip_line_break(s, pos);
  }
}

// What the voting records show about one candidate.
struct Tally {
  bool present = false;          // occurs outside quotes in a voting record
  std::uint64_t records = 0;     // voting records, from the first one holding the candidate
  std::size_t count = 0;         // m, the count (>= 1) most records hold; the least such count
  std::uint64_t holding = 0;     // records holding exactly m
  std::size_t header_count = 0;  // h, the count in the first voting record
  bool header_tidy = false;
  std::uint64_t holding_header = 0;  // records holding exactly h
  std::uint64_t holding_any = 0;     // records holding it at least once
  std::size_t max_count = 0;
  std::uint64_t clean_quoted = 0;
  std::uint64_t broken_quote = 0;  // records with a broken quote
  std::uint64_t split = 0;
  std::uint64_t tab_in_field = 0;
  std::array<std::uint64_t, CANDIDATES.size()> lone_mark{};  // records with a lone candidate i
};

// A record before the first one holding the candidate, holding no other one either: a title.
bool preamble(const RecordFacts& r) { return r.count == 0 && !r.other_candidate; }

bool at_least_share(std::uint64_t part, std::uint64_t whole, std::uint64_t percent) {
  return part * 100 >= whole * percent;
}

Tally tally_candidate(std::string_view s, char d, bool truncated, bool skip_comments) {
  Tally t;
  if (s.find(d) == std::string_view::npos) return t;
  std::array<std::uint32_t, MAX_AGREEING_COUNT + 1> records_holding{};  // by count
  scan_records(s, d, truncated, skip_comments, [&](const RecordFacts& r) {
    if (t.records == 0 && preamble(r)) return;
    if (t.records++ == 0) {
      t.header_count = r.count;
      t.header_tidy = r.tidy_fields;
    }
    if (r.count <= MAX_AGREEING_COUNT) ++records_holding[r.count];
    if (r.count == t.header_count) ++t.holding_header;
    if (r.count > 0) {
      t.present = true;
      ++t.holding_any;
    }
    if (r.count > t.max_count) t.max_count = r.count;
    t.clean_quoted += r.clean_quoted;
    if (r.broken_quote) ++t.broken_quote;
    if (r.split) ++t.split;
    if (r.tab_in_field) ++t.tab_in_field;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
      if (r.lone_marks & (1u << i)) ++t.lone_mark[i];
  });
  for (std::size_t count = 1; count <= MAX_AGREEING_COUNT; ++count) {
    if (records_holding[count] > t.holding) {
      t.count = count;
      t.holding = records_holding[count];
    }
  }
  return t;
}

bool consistent(const Tally& t) {
  return t.count > 0 && t.holding >= 2 && at_least_share(t.holding, t.records, MIN_SHARE_PERCENT);
}

bool ragged(const Tally& t, bool alone) {
  return alone && t.header_count >= 2 && t.header_tidy && t.max_count == t.header_count &&
         t.holding_header >= 2 &&
         (t.holding_header * 2 >= t.records ||
          at_least_share(t.holding_any, t.records, MIN_SHARE_PERCENT));
}

// At most one record in ten holds a broken quote, and one such record is always allowed.
bool reads_quotes(const Tally& t) {
  return t.broken_quote <= 1 ||
         at_least_share(t.records - t.broken_quote, t.records, MIN_SHARE_PERCENT);
}

bool separates(const Tally& t) { return t.split * 2 >= t.records; }

// The tab pads candidate `i`: reading on the tab, nearly every record has a field that is `i`
// alone.
bool tab_pads(const Tally& tab, std::size_t i) {
  return tab.present && at_least_share(tab.lone_mark[i], tab.records, MIN_SHARE_PERCENT);
}

bool tabs_inside_fields(const Tally& t, const Tally& tab) {
  return t.tab_in_field * 2 > t.records && tab.count > 0 && tab.holding * 2 > tab.records;
}

bool agrees_with_header(const Tally& t) { return t.header_count == t.count; }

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
  std::array<Tally, CANDIDATES.size()> tallies;
  std::size_t present = 0;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) {
    tallies[i] = tally_candidate(sample, CANDIDATES[i], truncated, skip_comments);
    if (tallies[i].present) ++present;
  }

  std::array<bool, CANDIDATES.size()> qualified{};
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i) {
    const Tally& t = tallies[i];
    if (!t.present || t.records < 2) continue;
    if (!consistent(t) && !ragged(t, present == 1)) continue;
    if (!reads_quotes(t) || !separates(t)) continue;
    if (i != TAB && tabs_inside_fields(t, tallies[TAB]) && !tab_pads(tallies[TAB], i)) continue;
    qualified[i] = true;
  }

  auto count_qualified = [&] {
    std::size_t k = 0;
    for (bool q : qualified) k += q ? 1 : 0;
    return k;
  };
  // Keeps the qualifiers passing `test` when at least one does.
  auto keep_if_any = [&](auto test) {
    bool any = false;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i) any = any || (qualified[i] && test(i));
    if (!any) return;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i) qualified[i] = qualified[i] && test(i);
  };

  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (i != TAB && qualified[i] && tab_pads(tallies[TAB], i)) qualified[TAB] = false;
  if (count_qualified() > 1)
    keep_if_any([&](std::size_t i) { return agrees_with_header(tallies[i]); });
  if (count_qualified() > 1) {
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
      if (qualified[i] && tallies[i].clean_quoted > most) most = tallies[i].clean_quoted;
    keep_if_any([&](std::size_t i) { return tallies[i].clean_quoted == most; });
  }
  if (count_qualified() != 1) return std::nullopt;
  for (std::size_t i = 0; i < CANDIDATES.size(); ++i)
    if (qualified[i]) return CANDIDATES[i];
  return std::nullopt;
}

std::optional<char> detect_delimiter_in(std::string_view text) {
  const std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  return detect_delimiter(sample, sample.size() < text.size());
}

}  // namespace tessary
