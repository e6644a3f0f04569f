// Delimiter detection.
//
// Each candidate (comma, semicolon, tab, vertical bar) is tried on its own: the sample is read with
// the reader's rules as if split on that candidate, and the candidate is counted in every record,
// outside quotes only. Reading it this way gives two kinds of evidence:
// - consistency: a real delimiter occurs the same number of times in nearly every record, while a
//   comma in decimals, a semicolon in free text or a tab in notes varies from record to record;
// - quoted fields: a quote opens a field only at its start, and a closing quote must be followed
//   by the delimiter, a line break or the end. A closing quote followed by anything else (as in
//   `"Silva, Ana";12,5` read on the comma) rules the candidate out at once.
// A candidate qualifies when its most common count m per record is at least 1 and at least 90% of
// the counted records hold exactly m. Among qualifiers the higher share wins, then the higher m
// (more columns), then the order above. With no qualifier the user names the delimiter.
//
// Blank records are not counted. A truncated sample's last record is left out unless the sample
// ends just after a line break outside quotes, since its count is cut short. A sample ending inside
// an open quote leaves out that last record too, truncated or not: in a whole text it is the
// reader's unterminated-quote error to report, which is clearer than failing detection.
//
// The most common count is found without storing the counts: any count held by 90% of the
// records is their majority, so a Boyer-Moore majority vote over one pass names the only possible
// m, and a second pass counts how many records hold it. A candidate absent from the sample, or
// without a majority, needs no second pass. No allocation; the cost is a fraction of a
// millisecond, small beside parsing the whole text.
#include "tessary/sniff.h"

#include <array>
#include <cstdint>

#include "tessary/constants.h"
#include "tessary/utf8.h"

namespace tessary {
namespace {

constexpr std::array<char, 4> CANDIDATES = DELIMITER_CHARS;
constexpr std::uint64_t MIN_SHARE_PERCENT = 90;

constexpr bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// The position just past the line break at `pos`; CR LF is one line break.
std::size_t skip_line_break(std::string_view s, std::size_t pos) {
  if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

// Reads `s` as CSV split on `d` and calls `on_record` with the number of `d` outside quotes in
// each complete, non-blank record, in order. Returns false, having stopped, when a closing quote
// is followed by anything other than `d`, a line break or the end: `d` cannot split this text.
template <class OnRecord>
bool scan_records(std::string_view s, char d, bool truncated, OnRecord on_record) {
  const std::size_t n = s.size();
  std::array<bool, 256> stops{};  // the bytes that end an unquoted field
  stops['\r'] = stops['\n'] = stops[static_cast<unsigned char>(d)] = true;
  std::size_t pos = 0;
  while (pos < n) {
    if (is_line_break(s[pos])) {  // blank record
      pos = skip_line_break(s, pos);
      continue;
    }
    std::size_t count = 0;
    for (;;) {  // one field per turn; `pos` is at its first character, or at the end
      if (pos < n && s[pos] == '"') {  // quoted: up to the first quote that is not doubled
        do {
          std::size_t quote = s.find('"', pos + 1);
          if (quote == std::string_view::npos) return true;  // still open: record left out
          pos = quote + 1;
        } while (pos < n && s[pos] == '"');
        if (pos < n && !stops[static_cast<unsigned char>(s[pos])]) return false;
      } else {
        while (pos < n && !stops[static_cast<unsigned char>(s[pos])]) ++pos;
      }
      if (pos == n) {
        if (!truncated) on_record(count);
        return true;
      }
      if (s[pos] != d) break;
      ++count;
      ++pos;
    }
    on_record(count);
    pos = skip_line_break(s, pos);
  }
  return true;
}

struct tally {
  std::size_t count = 0;      // m, the candidate's majority count per record
  std::uint64_t holding = 0;  // records holding exactly m
  std::uint64_t records = 0;  // records counted
};

// The tally of candidate `d`, or nothing when `d` cannot qualify.
std::optional<tally> tally_candidate(std::string_view s, char d, bool truncated) {
  if (s.find(d) == std::string_view::npos) return std::nullopt;
  std::size_t vote = 0;
  std::size_t weight = 0;
  bool readable = scan_records(s, d, truncated, [&](std::size_t count) {
    if (weight == 0) {
      vote = count;
      weight = 1;
    } else if (count == vote) {
      ++weight;
    } else {
      --weight;
    }
  });
  if (!readable || weight == 0 || vote == 0) return std::nullopt;
  tally t;
  t.count = vote;
  scan_records(s, d, truncated, [&](std::size_t count) {
    ++t.records;
    if (count == vote) ++t.holding;
  });
  if (t.holding * 100 < t.records * MIN_SHARE_PERCENT) return std::nullopt;
  return t;
}

// True when `a` ranks above `b`: a larger share of records holding m, then a higher m.
bool better(const tally& a, const tally& b) {
  std::uint64_t share_a = a.holding * b.records;
  std::uint64_t share_b = b.holding * a.records;
  if (share_a != share_b) return share_a > share_b;
  return a.count > b.count;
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
  std::optional<char> chosen;
  tally best;
  for (char d : CANDIDATES) {
    std::optional<tally> t = tally_candidate(sample, d, truncated);
    if (t && (!chosen || better(*t, best))) {
      chosen = d;
      best = *t;
    }
  }
  return chosen;
}

std::optional<char> detect_delimiter_in(std::string_view text) {
  const std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  return detect_delimiter(sample, sample.size() < text.size());
}

}  // namespace tessary
