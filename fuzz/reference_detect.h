// Delimiter detection as its contract (the opening of tessary/sniff.cpp) states it, worked out
// plainly on stored records and fields, for the inspection fuzz target to hold the detector
// against.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference_detection {

constexpr std::string_view CANDIDATES = ",;\t|";
constexpr std::size_t TAB = 2;

struct Field {
  std::string text;  // unquoted text: the whole field, or what follows a broken closing quote
  bool quoted = false;
  bool clean = false;  // quoted and closed as the reader accepts
};

struct Record {
  std::vector<Field> fields;
  std::string raw;            // the record's text as it stands in the sample
  std::string first_raw;      // the first field's text as it stands, when a delimiter follows it
  bool after_gap = false;     // a blank or comment line directly before it
  std::string comment_above;  // the comment line directly above it, if any
  bool note_holds = false;    // the candidate inside a note set apart by a tab
  std::vector<std::size_t> after = std::vector<std::size_t>(4, 0);  // occurrences after candidate i
  std::size_t count() const { return fields.size() - 1; }
};

inline bool line_break(char c) { return c == '\r' || c == '\n'; }

inline bool ends_as_key(const std::string& s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last != std::string::npos && (s[last] == ':' || s[last] == '=');
}

// Text, a run of three spaces or more, and more text; or three pieces of text between runs of two
// spaces or more.
inline bool aligned_words(const std::string& s) {
  std::size_t pieces = 0;
  std::string piece;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ')) {
      pieces += piece.find_first_not_of(' ') != std::string::npos ? 1 : 0;
      piece.clear();
      while (i + 1 < s.size() && s[i + 1] == ' ') ++i;
    } else {
      piece += s[i];
    }
  }
  if (pieces >= 3) return true;
  for (std::size_t i = 1; i + 3 < s.size(); ++i)
    if (s[i - 1] != ' ' && s.compare(i, 3, "   ") == 0 &&
        s.find_first_not_of(' ', i + 3) != std::string::npos)
      return true;
  return false;
}

// The pieces of `line` between occurrences of `separator` that hold more than spaces.
inline std::size_t parts_of_text(std::string_view line, char separator) {
  std::size_t parts = 0;
  std::string piece;
  auto close_piece = [&] {
    if (piece.find_first_not_of(' ') != std::string::npos) ++parts;
    piece.clear();
  };
  for (char c : line) {
    if (c == separator)
      close_piece();
    else
      piece += c;
  }
  close_piece();
  return parts;
}

class Detection {
 public:
  Detection(std::string_view sample, bool truncated) : s_(sample), truncated_(truncated) {
    s_.remove_prefix(marked_banner(s_));
    for (std::size_t i = 0; i < s_.size();) {
      if (!line_break(s_[i]) && !comment_at(i)) skip_comments_ = true;
      i = comment_stop(s_, i);
      while (i < s_.size() && !line_break(s_[i])) ++i;
      if (i < s_.size()) i += s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n' ? 2 : 1;
    }
  }

  // Each explanation's score; a candidate is named when its score is at least 1.7 times every
  // other one's, "runs of spaces" and "no delimiter" (0.05) included.
  std::optional<char> run() {
    for (std::size_t k = 0; k < 4; ++k) facts_[k] = tally(k);
    std::size_t alone = 0;
    for (const Facts& f : facts_) alone += f.present ? 1 : 0;
    std::size_t most_clean = 0;
    for (std::size_t k = 0; k < 4; ++k)
      if (facts_[k].present && passes(k)) most_clean = std::max(most_clean, facts_[k].clean);
    std::vector<double> score(4, 0.0);
    for (std::size_t k = 0; k < 4; ++k) {
      const Facts& F = facts_[k];
      if (!F.present || !passes(k)) continue;
      bool pads_a_table = false;
      for (std::size_t j = 0; j < 4; ++j)
        pads_a_table = pads_a_table || (k == TAB && j != TAB && facts_[j].present && tab_pads(j) &&
                                        pattern(j, alone == 1) > 0 && passes(j));
      if (pads_a_table) continue;
      bool rivalled = false;  // another candidate present that passes every test
      for (std::size_t j = 0; j < 4; ++j)
        rivalled = rivalled || (j != k && facts_[j].present && passes(j));
      score[k] = pattern(k, alone == 1, !rivalled) * types(F.typed, F.fields);
      if (F.banner > 0 || F.h != F.m) score[k] *= 0.75;
      if (most_clean > 0)
        score[k] *= 1.0 + static_cast<double>(F.clean) / static_cast<double>(most_clean);
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < 4; ++k)
      if (score[k] > score[best]) best = k;
    double rival = std::max(0.05, spaces_score());
    for (std::size_t k = 0; k < 4; ++k)
      if (k != best) rival = std::max(rival, score[k]);
    if (score[best] < 1.7 * rival) return std::nullopt;
    return CANDIDATES[best];
  }

 private:
  // The length of the leading lines that start (spaces aside) with one banner mark, when other
  // lines follow and none of those does; else 0. Comment lines count for neither.
  static std::size_t marked_banner(std::string_view s) {
    static const std::string marks = "@*/=[<>~$&^`:\\?;";
    std::vector<std::pair<std::size_t, char>> lines;  // start, first character other than a space
    for (std::size_t i = 0; i < s.size();) {
      std::size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      const bool comment = comment_stop(s, i) != i;
      if (j < s.size() && !line_break(s[j]) && !comment) lines.emplace_back(i, s[j]);
      j = std::max(j, comment_stop(s, i));
      while (j < s.size() && !line_break(s[j])) ++j;
      if (j == s.size()) break;
      i = j + (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1);
    }
    if (lines.empty() || marks.find(lines[0].second) == std::string::npos) return 0;
    std::size_t k = 0;
    while (k < lines.size() && lines[k].second == lines[0].second) ++k;
    if (k == lines.size()) return 0;
    for (std::size_t m = k; m < lines.size(); ++m)
      if (lines[m].second == lines[0].second) return 0;
    return lines[k].first;
  }

  struct Facts {
    std::vector<Record> records;  // the voting records after the preamble
    bool present = false, header_elsewhere = false, row_kinds = false;
    bool assigned = false;                // the table's first record is a setting, `name = ...`
    std::optional<std::size_t> long_cut;  // count of a left-out last record longer than half
    std::size_t m = 0, holding = 0, h = 0, banner = 0, clean = 0, occurrences = 0;
    std::size_t typed = 0, fields = 0;
    std::size_t holding_less_trailing =
        0;  // the most records of one count once an end one is dropped
    std::vector<std::size_t> after = std::vector<std::size_t>(4, 0);
  };

  bool comment_at(std::size_t i) const { return comment_stop(s_, i) != i; }

  // The end of the comment starting at `i` (spaces aside): a line opened by '#', '!' or '%' up to
  // its line break; "/*" up to the line break after the next "*/" (or the end). `i` when none.
  static std::size_t comment_stop(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    std::size_t from = std::string_view::npos;
    if (j < s.size() && (s[j] == '#' || s[j] == '!' || s[j] == '%')) from = j;
    if (s.substr(j).rfind("/*", 0) == 0) {
      const std::size_t close = s.find("*/", j + 2);
      if (close == std::string_view::npos) return s.size();
      from = close + 2;
    }
    if (from == std::string_view::npos) return i;
    while (from < s.size() && !line_break(s[from])) ++from;
    return from;
  }

  bool has_candidate(const Record& r, char except) const {
    for (const Field& f : r.fields)
      for (char x : f.text)
        if (CANDIDATES.find(x) != std::string_view::npos && x != except) return true;
    return false;
  }

  // The voting records read on `c`, the preamble included; `long_cut` gets the count of a record
  // left out at the end when it is more than half of the sample.
  std::vector<Record> read(char c, std::optional<std::size_t>& long_cut) const {
    std::vector<Record> records;
    const std::size_t n = s_.size();
    std::size_t i = 0;
    bool gap = false;
    std::string above;  // the comment directly above, no blank line between
    while (i < n) {
      if (line_break(s_[i])) {
        i += s_[i] == '\r' && i + 1 < n && s_[i + 1] == '\n' ? 2 : 1;
        gap = true;
        above.clear();
        continue;
      }
      if (skip_comments_ && comment_at(i)) {
        const std::size_t stop = comment_stop(s_, i);
        above = std::string(s_.substr(i, stop - i));
        i = stop;
        if (i < n) i += s_[i] == '\r' && i + 1 < n && s_[i + 1] == '\n' ? 2 : 1;
        gap = true;
        continue;
      }
      Record record;
      record.after_gap = gap;
      record.comment_above = above;
      above.clear();
      gap = false;
      const std::size_t begin = i;
      for (;;) {
        Field f;
        if (i < n && s_[i] == '"') {
          f.quoted = true;
          std::size_t j = i + 1;
          for (;;) {
            if (j == n) {  // open at the end: left out
              if (2 * (n - begin) > n) long_cut = record.fields.size();
              return records;
            }
            if (s_[j] == '"' && j + 1 < n && s_[j + 1] == '"') {
              j += 2;
            } else if (s_[j] == '"') {
              break;
            } else {
              ++j;
            }
          }
          i = j + 1;
          f.clean = i == n || s_[i] == c || line_break(s_[i]);
        }
        while (i < n && s_[i] != c && !line_break(s_[i])) {
          if (c != '\t' && s_[i] == '#' && !f.text.empty() && f.text.back() == '\t') {
            // a note set apart by a tab runs to the line's end, the candidate in it no delimiter
            while (i < n && !line_break(s_[i])) {
              record.note_holds = record.note_holds || s_[i] == c;
              f.text += s_[i++];
            }
            break;
          }
          f.text += s_[i++];
        }
        record.fields.push_back(f);
        if (i < n && s_[i] == c) {
          if (record.fields.size() == 1)
            record.first_raw = std::string(s_.substr(begin, i - begin));
          if (i > begin) {
            const std::size_t k = CANDIDATES.find(s_[i - 1]);
            if (k != std::string_view::npos && CANDIDATES[k] != c) ++record.after[k];
          }
          ++i;
          continue;
        }
        break;
      }
      record.raw = std::string(s_.substr(begin, i - begin));
      if (i == n && truncated_) {
        if (2 * (n - begin) > n) long_cut = record.count();
        break;
      }
      records.push_back(record);
      if (i < n) i += s_[i] == '\r' && i + 1 < n && s_[i + 1] == '\n' ? 2 : 1;
    }
    return records;
  }

  Facts tally(std::size_t k) const {
    const char c = CANDIDATES[k];
    std::optional<std::size_t> long_cut;
    std::vector<Record> all = read(c, long_cut);
    std::size_t first = 0;
    while (first < all.size() && all[first].fields.size() == 1 && !has_candidate(all[first], c))
      ++first;
    Facts F;
    F.long_cut = long_cut;
    F.records.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    if (F.records.empty()) return F;
    std::map<std::size_t, std::size_t> counts, less_trailing;
    for (const Record& r : F.records) {
      ++counts[r.count()];
      F.present = F.present || r.count() > 0 || r.note_holds;
      F.occurrences += r.count();
      for (std::size_t j = 0; j < 4; ++j) F.after[j] += r.after[j];
      for (const Field& f : r.fields) F.clean += f.clean ? 1 : 0;
      for (std::size_t j = 0; j < r.fields.size(); ++j)
        F.typed += typed_field(r.fields[j], j + 1 == r.fields.size()) ? 1 : 0;
      F.fields += r.fields.size();
      const Field& last = r.fields.back();
      if (r.count() <= 1023) {
        const bool ends_empty = r.count() > 0 && !last.quoted && last.text.empty();
        ++less_trailing[r.count() - (ends_empty ? 1 : 0)];
      }
    }
    for (const auto& [count, records] : less_trailing)
      if (count >= 1) F.holding_less_trailing = std::max(F.holding_less_trailing, records);
    for (const auto& [count, records] : counts)
      if (count >= 1 && count <= 1023 && records > F.holding) {  // more never agree
        F.m = count;
        F.holding = records;
      }
    const Record& header = F.records[0];
    F.h = header.count();
    if (first > 0 && !header.after_gap) {
      const std::string& line = all[first - 1].raw;
      const std::size_t fields = header.fields.size();
      F.header_elsewhere = parts_of_text(line, ' ') == fields || parts_of_text(line, ':') == fields;
    }
    const std::size_t records = F.records.size();
    const bool consistent = F.m > 0 && F.holding >= 2 &&
                            F.holding * 100 >= (records >= 20 ? records - 1 : records) * 90;
    if (!consistent && F.m > 0) F.banner = banner(F);
    F.row_kinds = row_kinds(F);
    const std::string& opening = F.records[F.banner].raw;
    std::size_t at = opening.find_first_not_of(' ');
    const std::size_t name = at;
    while (at < opening.size() &&
           (std::isalnum(static_cast<unsigned char>(opening[at])) != 0 ||
            std::string_view("_.-").find(opening[at]) != std::string_view::npos))
      ++at;
    const std::size_t name_end = at;
    while (at > name && at < opening.size() && opening[at] == ' ') ++at;
    // A setting: '=' with a space on either side, or before a bracket, a quote or nothing.
    const std::string_view opens_value = " {[(\"'";
    F.assigned = name != std::string::npos && at > name && at < opening.size() &&
                 opening[at] == '=' &&
                 (at > name_end || at + 1 == opening.size() ||
                  opens_value.find(opening[at + 1]) != std::string_view::npos);
    return F;
  }

  static std::size_t banner(const Facts& F) {
    const std::size_t records = F.records.size();
    for (std::size_t b = 1; b < std::min<std::size_t>(records, 256); ++b) {
      std::size_t before = 0;
      for (std::size_t i = 0; i < b; ++i) before += F.records[i].count() == F.m ? 1 : 0;
      const std::size_t rest = records - b;
      if (rest < 2 * b) return 0;
      if (F.records[b].count() == F.m && before * 10 <= b &&
          (F.holding - before) * 100 >= rest * 90)
        return b;
    }
    return 0;
  }

  struct Kind {
    std::string name;
    std::size_t count, records;
    bool same;  // every record of the kind has the same count
  };

  // The records among the first `seen` that `take` accepts, grouped by their first field, at most
  // 16 kinds; nothing when a 17th first field turns up.
  template <class Take>
  static std::optional<std::vector<Kind>> kinds_by_first_field(const Facts& F, std::size_t seen,
                                                               Take take) {
    std::vector<Kind> kinds;
    for (std::size_t i = 0; i < seen; ++i) {
      const Record& r = F.records[i];
      if (!take(r)) continue;
      auto it = std::find_if(kinds.begin(), kinds.end(),
                             [&](const Kind& kind) { return kind.name == r.first_raw; });
      if (it != kinds.end()) {
        ++it->records;
        it->same = it->same && it->count == r.count();
      } else if (kinds.size() == 16) {
        return std::nullopt;
      } else {
        kinds.push_back({r.first_raw, r.count(), 1, true});
      }
    }
    return kinds;
  }

  static bool row_kinds(const Facts& F) {
    const std::size_t seen = std::min<std::size_t>(F.records.size(), 256);
    const auto kinds = kinds_by_first_field(F, seen, [](const Record&) { return true; });
    if (!kinds) return false;
    std::size_t typed = 0;
    bool differ = false;
    for (const Kind& kind : *kinds) {
      if (kind.records >= 2 && kind.same) typed += kind.records;
      differ = differ || kind.count != (*kinds)[0].count;
    }
    return differ && typed * 100 >= seen * 90;
  }

  // Of the first 256 records, those not holding m (two in three hold it) hold fewer than m / 2,
  // at least one, and recur as headings: kinds by first field of three records or more, one
  // count each, at most 16 kinds; rows and headings are nine records in ten.
  static bool headed(const Facts& F) {
    if (F.m == 0 || F.holding * 3 < F.records.size() * 2) return false;
    const std::size_t seen = std::min<std::size_t>(F.records.size(), 256);
    std::size_t rows = 0;
    for (std::size_t i = 0; i < seen; ++i) rows += F.records[i].count() == F.m ? 1 : 0;
    const auto headings = kinds_by_first_field(F, seen, [&](const Record& r) {
      return r.count() != F.m && r.count() != 0 && r.count() * 2 < F.m;
    });
    if (!headings) return false;
    std::size_t headed_records = 0;
    for (const Kind& h : *headings)
      if (h.records >= 3 && h.same) headed_records += h.records;
    return headed_records > 0 && (rows + headed_records) * 100 >= seen * 90;
  }

  // Sections apart by blank or comment lines, each a heading record over rows of one count; the
  // sections of three records or more hold three records in four, and two of them differ.
  static bool sections(const std::vector<Record>& records) {
    std::vector<std::vector<std::size_t>> parts;  // each section's counts
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i == 0 || records[i].after_gap) parts.emplace_back();
      parts.back().push_back(records[i].count());
    }
    std::size_t long_records = 0;
    std::vector<std::size_t> long_counts;
    for (const std::vector<std::size_t>& part : parts) {
      for (std::size_t j = 2; j < part.size(); ++j)
        if (part[j] != part[1]) return false;
      if (part.size() >= 3) {
        long_records += part.size();
        long_counts.push_back(part[1]);
      }
    }
    const bool differ = std::any_of(long_counts.begin(), long_counts.end(),
                                    [&](std::size_t c) { return c != long_counts[0]; });
    return differ && long_records * 4 >= records.size() * 3;
  }

  bool tab_pads(std::size_t k) const {
    const Facts& T = facts_[TAB];
    if (!T.present) return false;
    std::size_t lone = 0;
    for (const Record& r : T.records) {
      bool found = false;
      for (const Field& f : r.fields) {
        if (f.quoted) continue;
        std::size_t a = f.text.find_first_not_of(' '), b = f.text.find_last_not_of(' ');
        found = found || (a != std::string::npos && a == b && f.text[a] == CANDIDATES[k]);
      }
      lone += found ? 1 : 0;
    }
    return lone * 100 >= T.records.size() * 90;
  }

  // A record's tabs when each run of them counts once: an empty unquoted field between two tabs
  // continues a run.
  static std::size_t tabs_once_per_run(const Record& r) {
    std::size_t inner_empty = 0;
    for (std::size_t j = 1; j + 1 < r.fields.size(); ++j)
      inner_empty += !r.fields[j].quoted && r.fields[j].text.empty() ? 1 : 0;
    return r.count() - inner_empty;
  }

  // Runs of tabs pad the columns to the names above them: the names are the comment directly
  // above the first record when it holds a tab, else that record; nine in ten of the records
  // under them hold more tabs than the names, and as many once each run counts once.
  static bool padded_in_runs(const Facts& F) {
    const Record& first = F.records[0];
    const std::string& comment = first.comment_above;
    const bool in_comment = comment.find('\t') != std::string::npos;
    std::size_t names = first.count(), names_once = tabs_once_per_run(first);
    if (in_comment) {
      names = 0;
      names_once = 0;
      for (std::size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] != '\t') continue;
        ++names;
        names_once += i > 0 && comment[i - 1] == '\t' ? 0 : 1;
      }
    }
    std::size_t rows = 0, padded = 0;
    for (std::size_t i = in_comment ? 0 : 1; i < F.records.size(); ++i) {
      const Record& r = F.records[i];
      ++rows;
      padded += r.count() > names && tabs_once_per_run(r) == names_once ? 1 : 0;
    }
    return rows > 0 && padded * 100 >= rows * 90;
  }

  bool pads(std::size_t i, std::size_t j) const {
    const Facts& F = facts_[i];
    return i != j && F.occurrences > 0 && F.after[j] == F.occurrences &&
           facts_[j].occurrences == F.occurrences;
  }

  // How uniform the rows read on candidate k are, with rows of L fields worth (L - 1) / L.
  // With no rival, a ragged bar list of nearly all tidy records, each holding it, is a pattern.
  double pattern(std::size_t k, bool alone, bool unrivalled = false) const {
    const Facts& F = facts_[k];
    const std::size_t records = F.records.size();
    const Record& header = F.records[0];
    const double L = static_cast<double>(std::max(F.m, F.h) + 1);
    const double worth = (L - 1) / L;
    bool tidy = true, quoted = header.count() > 0;
    for (const Field& f : header.fields) {
      if (!f.quoted && (f.text.empty() || f.text.front() == ' ' || f.text.back() == ' '))
        tidy = false;
      quoted = quoted && f.quoted && f.clean;
    }
    if (records == 1) {
      const std::size_t least = k == TAB ? 2 : 6;
      const auto commented = static_cast<std::size_t>(
          std::count(header.comment_above.begin(), header.comment_above.end(), CANDIDATES[k]));
      const bool under_commented_header = header.count() >= 2 && commented == header.count();
      const bool lone =
          header.count() > 0 && (quoted || (tidy && under_commented_header) ||
                                 (tidy && !has_candidate(header, CANDIDATES[k]) &&
                                  (header.fields.size() >= least || F.long_cut == header.count())));
      return lone ? worth : 0.0;
    }
    std::size_t at_h = 0, holding_any = 0, longest = 0, spaced = 0, untidy = 0;
    std::size_t fewest = SIZE_MAX;
    for (const Record& r : F.records) {
      at_h += r.count() == F.h ? 1 : 0;
      holding_any += r.count() > 0 ? 1 : 0;
      longest = std::max(longest, r.count());
      fewest = std::min(fewest, r.count());
      bool is_spaced = false, is_untidy = false;
      for (const Field& f : r.fields) {
        if (f.quoted) continue;
        is_untidy = is_untidy || f.text.empty() || f.text.front() == ' ' || f.text.back() == ' ';
        is_spaced =
            is_spaced || (!f.text.empty() && (f.text.front() == ' ' || f.text.back() == ' '));
      }
      spaced += is_spaced ? 1 : 0;
      untidy += is_untidy ? 1 : 0;
    }
    const bool ragged = alone && F.h >= 2 && tidy && longest == F.h && at_h >= 2 &&
                        (at_h * 2 >= records || holding_any * 100 >= records * 90);
    const bool by_kind =
        alone && F.row_kinds && holding_any * 100 >= records * 90 && spaced * 10 <= records;
    const bool ragged_list =
        alone && records >= 3 && untidy == 0 && fewest >= (k == TAB ? 2 : 8);  // 8: no punctuation
    const bool in_sections =
        alone && sections(F.records) && (k == TAB || spaced * 10 <= records);  // prose aside
    const bool bar_list = k == 3 && unrivalled && records >= 3 && fewest >= 1 &&
                          (records - untidy) * 100 >= records * 90;
    if (ragged || by_kind || ragged_list || bar_list || in_sections || (k == TAB && headed(F)))
      return worth;
    const std::size_t holding = std::max(F.holding, F.holding_less_trailing);
    const std::size_t counted = records >= 20 ? records - 1 : records;
    const bool consistent = F.m > 0 && holding >= 2 && holding * 100 >= counted * 90;
    if (!consistent && F.banner == 0) return 0.0;
    double share = 0.0;
    if (F.m > 0 && holding >= 2)
      share = std::min(1.0, static_cast<double>(holding) / static_cast<double>(counted));
    if (F.banner > 0) {
      std::size_t before = 0;
      for (std::size_t i = 0; i < F.banner; ++i) before += F.records[i].count() == F.m ? 1 : 0;
      share = std::max(
          share, static_cast<double>(F.holding - before) / static_cast<double>(records - F.banner));
    }
    return share * worth;
  }

  // The tests that rule candidate k out whatever its rows.
  bool passes(std::size_t k) const {
    const Facts& F = facts_[k];
    const std::size_t records = F.records.size();
    std::size_t broken = 0, split = 0, tabbed = 0, aligned = 0, aligned_fields = 0, keyed = 0;
    std::size_t bracketed = 0;  // occurrences after an unclosed '[', '(' or '{' of the record
    for (const Record& r : F.records) {
      std::size_t depth = 0;
      for (std::size_t j = 0; j < r.fields.size(); ++j) {
        for (char x : r.fields[j].text) {
          if (x == '[' || x == '(' || x == '{') ++depth;
          if ((x == ']' || x == ')' || x == '}') && depth > 0) --depth;
        }
        bracketed += j + 1 < r.fields.size() && depth > 0 ? 1 : 0;
      }
      bool is_broken = false, has_tab = false;
      std::size_t first_text = r.fields.size(), last_text = 0, aligned_here = 0;
      for (std::size_t j = 0; j < r.fields.size(); ++j) {
        const Field& f = r.fields[j];
        is_broken = is_broken || (f.quoted && !f.clean);
        has_tab = has_tab || f.text.find('\t') != std::string::npos;
        if (f.quoted || !f.text.empty()) {
          first_text = std::min(first_text, j);
          last_text = j;
        }
        if (!f.quoted && j + 1 < r.fields.size() && aligned_words(f.text)) ++aligned_here;
      }
      const Field& first_field = r.fields[0];
      keyed += !first_field.quoted && ends_as_key(first_field.text) ? 1 : 0;
      broken += is_broken ? 1 : 0;
      split += first_text < last_text ? 1 : 0;
      tabbed += has_tab && k != TAB ? 1 : 0;
      aligned += aligned_here > 0 ? 1 : 0;
      aligned_fields += aligned_here;
    }
    if ((F.header_elsewhere && F.banner == 0) || F.assigned) return false;
    if (broken > 1 && (records - broken) * 100 < records * 90) return false;
    std::size_t ends_empty = 0;
    for (const Record& r : F.records)
      ends_empty += r.count() > 0 && !r.fields.back().quoted && r.fields.back().text.empty();
    // Every row padded to one width by empty trailing fields also separates.
    const bool padded = F.m >= 2 && F.holding == records && ends_empty * 100 >= records * 90;
    if (split * 2 < records && !padded) return false;
    if (aligned * 2 > records && aligned_fields * 8 >= F.occurrences + records) return false;
    if (keyed * 100 >= records * 90) return false;
    if (bracketed * 100 >= F.occurrences * 90) return false;
    if (k == TAB && padded_in_runs(F)) return false;
    const bool padded_by_tab = k != TAB && (tab_pads(k) || pads(TAB, k));
    const Facts& T = facts_[TAB];
    if (k != TAB && tabbed * 2 > records && T.holding * 2 > T.records.size() && !padded_by_tab)
      return false;
    if (padded_by_tab) return true;
    for (std::size_t j = 0; j < 4; ++j)
      if (pads(k, j)) return false;
    return true;
  }

  // How well runs of two spaces or more explain the lines: the most common number of columns L
  // (2 to 62; the fewest on a tie), its share of the lines, (L - 1) / L, and the typed columns.
  double spaces_score() const {
    std::vector<std::string> lines;
    std::string line;
    bool ended = true;
    for (std::size_t i = 0; i < s_.size(); ++i) {
      if (ended && skip_comments_ && comment_at(i)) {  // the comment's lines are left out
        i = comment_stop(s_, i);
        if (i == s_.size()) break;
        if (s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n') ++i;
        continue;
      }
      if (line_break(s_[i])) {
        lines.push_back(line);
        line.clear();
        if (s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n') ++i;
        ended = true;
      } else {
        line += s_[i];
        ended = false;
      }
    }
    if (!ended && !truncated_) lines.push_back(line);
    std::map<std::size_t, std::size_t> by_columns;
    std::size_t counted = 0, cells = 0, typed = 0;
    for (std::string& l : lines) {
      if (l.empty()) continue;
      for (std::size_t i = 1; i < l.size(); ++i)
        if (l[i] == '#' && (l[i - 1] == ' ' || l[i - 1] == '\t')) {
          l.resize(i);
          break;
        }
      ++counted;
      std::size_t columns = 0;
      std::vector<std::string> pieces(1);
      for (std::size_t i = 0; i < l.size();) {
        const bool gap = l.compare(i, 2, "  ") == 0 || l.compare(i, 2, "\t\t") == 0;
        if (!gap) {
          pieces.back() += l[i++];
          continue;
        }
        pieces.emplace_back();
        while (i < l.size() && (l[i] == ' ' || l.compare(i, 2, "\t\t") == 0))
          i += l[i] == ' ' ? 1
                           : (l.find_first_not_of('\t', i) == std::string::npos
                                  ? l.size() - i
                                  : l.find_first_not_of('\t', i) - i);
      }
      for (const std::string& cell : pieces) {
        if (cell.find_first_not_of(' ') == std::string::npos) continue;
        ++columns;
        const auto quote_marks =
            std::count(cell.begin(), cell.end(), '\'') + std::count(cell.begin(), cell.end(), '"');
        const bool whole_quotes = quote_marks % 2 == 0;  // no quoted value cut by the gap
        typed +=
            number(cell) || (cell.find_first_of(CANDIDATES) == std::string::npos && whole_quotes)
                ? 1
                : 0;
      }
      cells += columns;
      ++by_columns[columns];
    }
    if (counted == 0) return 0.0;
    std::size_t best = 2, most = 0;
    for (const auto& [columns, count] : by_columns)
      if (columns >= 2 && columns <= 62 && count > most) {
        best = columns;
        most = count;
      }
    const auto L = static_cast<double>(best);
    return static_cast<double>(most) / static_cast<double>(counted) * (L - 1) / L *
           types(typed, cells);
  }

  // Typed cells, as if four more typed ones were seen.
  static double types(std::size_t typed, std::size_t cells) {
    if (cells == 0) return 0.0;
    return (static_cast<double>(typed) + 4) / (static_cast<double>(cells) + 4);
  }

  // A field holding a value: quoted and closed cleanly, or unquoted text with no candidate once
  // blanks around it are dropped (or a number), and, unless it is the record's last, no words
  // aligned by spaces.
  static bool typed_field(const Field& f, bool last) {
    if (f.quoted) return f.clean;
    if (!last && aligned_words(f.text)) return false;
    for (std::size_t i = 1; !last && i < f.text.size(); ++i)
      if (f.text[i] == '#' && (f.text[i - 1] == ' ' || f.text[i - 1] == '\t')) return false;
    const std::size_t a = f.text.find_first_not_of(" \t");
    if (a == std::string::npos) return true;
    const std::string core = f.text.substr(a, f.text.find_last_not_of(" \t") + 1 - a);
    return core.find_first_of(CANDIDATES) == std::string::npos || number(core);
  }

  // Spaces, a sign, digit groups joined by single '.' or ',' (a group may open with one), an
  // exponent or '%', spaces.
  static bool number(const std::string& text) {
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    const std::string t = text.substr(a, text.find_last_not_of(' ') + 1 - a);
    std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    bool any = false;
    while (i < t.size()) {
      if ((t[i] == '.' || t[i] == ',') && digit(i + 1)) ++i;
      if (!digit(i)) break;
      while (digit(i)) ++i;
      any = true;
    }
    if (!any) return false;
    if (i == t.size()) return true;
    if (t[i] == '%') return i + 1 == t.size();
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
    return i == t.size();
  }

  std::string_view s_;
  bool truncated_;
  bool skip_comments_ = false;
  std::vector<Facts> facts_ = std::vector<Facts>(4);
};

inline std::optional<char> detect(std::string_view sample, bool truncated) {
  return Detection(sample, truncated).run();
}

}  // namespace reference_detection
