// Inspection from bytes, under every encoding and every delimiter, "auto" included. The outcome
// must be one of the inspection's messages or a table that agrees with itself (limits, issue
// order, counts and cap, report) and with a plain reference: the program's own decoders and
// delimiter detection, then a reader and content checks written character by character for
// clarity rather than speed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/inspect.h"
#include "tessary/sha256.h"
#include "tessary/sniff.h"

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr std::string_view BYTES_LIMIT = "Prototype limit: 10 MiB per file.";
constexpr std::string_view ENCODING_FAILURE =
    "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";
constexpr std::string_view NOT_DETECTED = "Delimiter could not be detected. Select it explicitly.";
constexpr std::string_view RECORDS_LIMIT = "Prototype limit: 100 000 data records.";
constexpr std::string_view COLUMNS_LIMIT = "Prototype limit: 256 columns.";
constexpr std::string_view MALFORMED =
    "Malformed CSV or oversized field; check quotes and delimiter.";
constexpr std::string_view NO_HEADER = "Empty file or missing header.";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void require(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The code points of valid UTF-8 text.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// The whitespace class, as listed.
bool whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool all_whitespace(std::string_view s) {
  for (char32_t c : code_points(s))
    if (!whitespace(c)) return false;
  return true;
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// `s` without surrounding whitespace, as code points.
std::u32string trimmed(std::string_view s) {
  std::vector<char32_t> cps = code_points(s);
  std::size_t b = 0, e = cps.size();
  while (b < e && whitespace(cps[b])) ++b;
  while (e > b && whitespace(cps[e - 1])) --e;
  return std::u32string(cps.begin() + static_cast<std::ptrdiff_t>(b),
                        cps.begin() + static_cast<std::ptrdiff_t>(e));
}

bool line_break(char c) { return c == '\r' || c == '\n'; }

struct Outcome {
  std::string_view message;  // empty when `rows` holds the records
  Rows rows;
};

// The reading rules, one character at a time.
Outcome reference_read(std::string_view text, char delimiter) {
  Outcome out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    Row row;
    if (!line_break(text[i])) {
      for (;;) {
        std::string field;
        if (i < n && text[i] == '"') {
          ++i;
          for (;;) {
            if (i == n) return {MALFORMED, {}};
            if (text[i] == '"') {
              if (i + 1 < n && text[i + 1] == '"') {
                field += '"';
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            field += text[i++];
          }
          if (i < n && text[i] != delimiter && !line_break(text[i])) return {MALFORMED, {}};
        } else {
          while (i < n && text[i] != delimiter && !line_break(text[i])) field += text[i++];
        }
        if (code_points(field).size() > tessary::MAX_FIELD_CODE_POINTS) return {MALFORMED, {}};
        row.push_back(std::move(field));
        if (i < n && text[i] == delimiter) {
          ++i;
          continue;
        }
        break;
      }
    }
    // CR LF, a lone CR or a lone LF.
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n && text[i] == '\n') {
      ++i;
    }
    if (out.rows.size() == tessary::MAX_ROWS + 1) return {RECORDS_LIMIT, {}};
    if (row.size() > tessary::MAX_COLUMNS) return {COLUMNS_LIMIT, {}};
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Delimiter detection as its contract states it: for each candidate, the sample is read as the
// reader would with it; the candidate qualifies when no closing quote is followed by anything but
// the candidate, a line break or the end, and one count of at least 1 (of the candidate outside
// quotes) holds in at least 90% of the non-blank records counted. A record still open at the end
// is left out, and so is the last record of a truncated sample unless a line break ends it.
// The larger share wins, then the higher count, then the first candidate.
std::optional<char> reference_detect(std::string_view sample, bool truncated) {
  const std::size_t n = sample.size();
  std::optional<char> best;
  std::size_t best_holding = 0, best_records = 1, best_count = 0;
  for (char c : tessary::DELIMITER_CHARS) {
    std::vector<std::size_t> counts;
    bool refused = false;
    std::size_t i = 0;
    while (i < n && !refused) {
      if (line_break(sample[i])) {  // a blank record is not counted
        i += sample[i] == '\r' && i + 1 < n && sample[i + 1] == '\n' ? 2 : 1;
        continue;
      }
      std::size_t count = 0;
      bool open = false;
      for (;;) {
        if (i < n && sample[i] == '"') {
          ++i;
          for (;;) {
            if (i == n) {
              open = true;
              break;
            }
            if (sample[i] == '"') {
              if (i + 1 < n && sample[i + 1] == '"') {
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            ++i;
          }
          if (open) break;
          if (i < n && sample[i] != c && !line_break(sample[i])) {
            refused = true;
            break;
          }
        } else {
          while (i < n && sample[i] != c && !line_break(sample[i])) ++i;
        }
        if (i < n && sample[i] == c) {
          ++count;
          ++i;
          continue;
        }
        break;
      }
      if (refused || open) break;
      if (i == n && truncated) break;  // cut off by the sample's end
      if (i < n) i += sample[i] == '\r' && i + 1 < n && sample[i + 1] == '\n' ? 2 : 1;
      counts.push_back(count);
    }
    if (refused || counts.empty()) continue;
    std::vector<std::size_t> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    std::size_t count = 0, holding = 0;
    for (std::size_t a = 0; a < sorted.size();) {
      std::size_t b = a;
      while (b < sorted.size() && sorted[b] == sorted[a]) ++b;
      if (sorted[a] >= 1 && b - a > holding) {
        holding = b - a;
        count = sorted[a];
      }
      a = b;
    }
    if (holding == 0 || holding * 10 < counts.size() * 9) continue;
    // holding / records against the best share so far, then the count.
    const std::size_t mine = holding * best_records, theirs = best_holding * counts.size();
    if (!best || mine > theirs || (mine == theirs && count > best_count)) {
      best = c;
      best_holding = holding;
      best_records = counts.size();
      best_count = count;
    }
  }
  return best;
}

struct ExpectedIssue {
  std::string_view severity;
  std::string_view code;
  std::uint32_t record;
  std::uint32_t column;
};

// The content checks without `duplicate_header` (case folding is left to the program; its
// verdict is bounded separately), all issues kept.
std::vector<ExpectedIssue> reference_checks(const Rows& rows) {
  std::vector<ExpectedIssue> issues;
  const Row& header = rows[0];
  for (const std::string& field : header)
    if (all_whitespace(field)) {
      issues.push_back({"error", "empty_header", 1, 0});
      break;
    }
  std::set<Row> seen;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto record = static_cast<std::uint32_t>(r + 1);
    const Row& row = rows[r];
    if (row.size() != header.size()) issues.push_back({"error", "column_count", record, 0});
    if (r > 0 && !seen.insert(row).second)
      issues.push_back({"warning", "duplicate_record", record, 0});
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto column = static_cast<std::uint32_t>(c + 1);
      const std::string& field = row[c];
      const std::vector<char32_t> cps = code_points(field);
      bool control = false;
      std::size_t units = 0;
      for (char32_t ch : cps) {
        control |= ch <= 0x08 || ch == 0x0B || ch == 0x0C || (ch >= 0x0E && ch <= 0x1F) ||
                   (ch >= 0xD800 && ch <= 0xDFFF) || ch == 0xFFFE || ch == 0xFFFF;
        units += ch > 0xFFFF ? 2 : 1;
      }
      if (control) issues.push_back({"error", "control_character", record, column});
      if (units > 32767) issues.push_back({"error", "excel_cell_too_long", record, column});
      if (!cps.empty() && (whitespace(cps.front()) || whitespace(cps.back())))
        issues.push_back({"warning", "surrounding_whitespace", record, column});
      std::size_t k = field.find_first_not_of(" \t\r\n");
      if (k != std::string::npos && std::string_view("=+-@").find(field[k]) != std::string::npos)
        issues.push_back({"warning", "formula_like", record, column});
      if (r == 0) continue;
      const bool digits =
          !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
      if (digits && field.size() >= 2 && field[0] == '0')
        issues.push_back({"warning", "leading_zero", record, column});
      if (digits && field.size() >= 16)
        issues.push_back({"warning", "long_identifier", record, column});
    }
  }
  return issues;
}

// Whether the header has duplicates: known when every header field is ASCII (case folding then
// lowers A to Z only); otherwise only byte-equal fields are sure duplicates.
enum class Duplicates { no, yes, unknown };

Duplicates header_duplicates(const Row& header) {
  std::set<std::u32string> exact, lowered;
  bool ascii = true, equal = false, folded_equal = false;
  for (const std::string& field : header) {
    ascii &= is_ascii(field);
    std::u32string t = trimmed(field);
    equal |= !exact.insert(t).second;
    for (char32_t& c : t)
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    folded_equal |= !lowered.insert(t).second;
  }
  if (equal || (ascii && folded_equal)) return Duplicates::yes;
  return ascii ? Duplicates::no : Duplicates::unknown;
}

struct Expected {
  std::string_view message;  // empty when `rows` holds the records
  Rows rows;
  std::vector<ExpectedIssue> issues;
  Duplicates duplicates = Duplicates::no;
};

// What inspect_bytes must give for one encoding, per delimiter name, each worked out once per
// delimiter character used.
class Reference {
 public:
  Reference(std::string_view input, std::string_view encoding) {
    cache_.reserve(4);  // one per delimiter character: references handed out stay valid
    if (input.size() > tessary::MAX_BYTES) {
      failure_ = BYTES_LIMIT;
      return;
    }
    tessary::Bytes raw(input.size());
    raw.append(input);
    try {
      text_ = tessary::decode(std::move(raw), encoding);
    } catch (const tessary::value_error&) {
      failure_ = ENCODING_FAILURE;
    }
  }

  const Expected& outcome(char named) {
    static const Expected bytes_limit{BYTES_LIMIT, {}, {}}, encoding{ENCODING_FAILURE, {}, {}},
        not_detected{NOT_DETECTED, {}, {}};
    if (failure_ == BYTES_LIMIT) return bytes_limit;
    if (failure_ == ENCODING_FAILURE) return encoding;
    const char used = named != '\0' ? named : detected();
    if (used == '\0') return not_detected;
    for (auto& [ch, expected] : cache_)
      if (ch == used) return expected;
    Expected& e = cache_.emplace_back(used, Expected{}).second;
    Outcome read = reference_read(text_.view(), used);
    e.message = read.message;
    e.rows = std::move(read.rows);
    if (e.message.empty() && (e.rows.empty() || e.rows[0].empty())) e.message = NO_HEADER;
    if (e.message.empty()) {
      e.issues = reference_checks(e.rows);
      e.duplicates = header_duplicates(e.rows[0]);
    }
    return e;
  }

 private:
  // The detected delimiter, '\0' for none; the sample is cut here by counting lead bytes.
  char detected() {
    if (detected_) return *detected_;
    std::string_view all = text_.view();
    const std::size_t cut = tessary::leading_code_points(all, tessary::SNIFF_CODE_POINTS).size();
    std::optional<char> d = tessary::detect_delimiter_in(all);
    require(!d || tessary::is_delimiter_char(*d), "detection names one of the four");
    if (d != reference_detect(all.substr(0, cut), cut < all.size())) {
      std::fprintf(stderr, "detected '%c', the contract gives '%c'\n", d.value_or('0'),
                   reference_detect(all.substr(0, cut), cut < all.size()).value_or('0'));
      fail("detection as its contract states");
    }
    detected_ = d.value_or('\0');
    return *detected_;
  }

  std::string_view failure_;
  tessary::Bytes text_;
  std::optional<char> detected_;
  std::vector<std::pair<char, Expected>> cache_;
};

// Issue codes with their severities; the header's come first.
bool known_issue(const tessary::Issue& issue) {
  static constexpr std::pair<std::string_view, std::string_view> CODES[] = {
      {"empty_header", "error"},
      {"duplicate_header", "error"},
      {"column_count", "error"},
      {"duplicate_record", "warning"},
      {"control_character", "error"},
      {"excel_cell_too_long", "error"},
      {"surrounding_whitespace", "warning"},
      {"formula_like", "warning"},
      {"leading_zero", "warning"},
      {"long_identifier", "warning"},
  };
  for (auto [code, severity] : CODES)
    if (issue.code == code) return issue.severity == severity;
  return false;
}

// The issue list's own order: header issues at record 1 column 0 first, then records in order,
// and inside a record its column-0 issues before its fields, fields ascending.
void check_order(const tessary::Table& table) {
  std::size_t i = 0;
  const auto& issues = table.issues;
  while (i < issues.size() &&
         (issues[i].code == "empty_header" || issues[i].code == "duplicate_header")) {
    require(issues[i].record == 1 && issues[i].column == 0, "header issues name record 1");
    require(i == 0 || issues[i].code == "duplicate_header", "empty_header before duplicate_header");
    require(i < 2, "at most two header issues");
    ++i;
  }
  std::uint32_t record = 1, column = 0;
  for (; i < issues.size(); ++i) {
    const tessary::Issue& issue = issues[i];
    require(issue.code != "empty_header" && issue.code != "duplicate_header",
            "header issues first");
    require(issue.record >= 1 && issue.record <= table.rows.size(), "record number in range");
    require(issue.column <= table.rows.field_count(issue.record - 1), "column number in range");
    require(issue.record > record || (issue.record == record && issue.column >= column),
            "issues in record and column order");
    if (issue.record != record) column = 0;
    record = issue.record;
    column = issue.column;
    const bool whole = issue.code == "column_count" || issue.code == "duplicate_record";
    require(whole == (issue.column == 0), "whole-record issues name column 0");
    if (issue.code == "duplicate_record" || issue.code == "leading_zero" ||
        issue.code == "long_identifier")
      require(issue.record >= 2, "data-record issue in a data record");
  }
}

void check_counts(const tessary::Table& table) {
  const std::uint64_t total = table.counts.total();
  std::uint64_t sum = 0, errors_kept = 0, warnings_kept = 0;
  for (const auto& [severity, count] : table.counts.entries()) {
    require(severity == "error" || severity == "warning", "severity known");
    require(count > 0, "a severity is a key only once counted");
    sum += count;
  }
  require(sum == total, "total is the sum of the counts");
  require(table.issues.size() <= tessary::MAX_ISSUES, "at most MAX_ISSUES kept");
  require(total >= table.issues.size(), "every kept issue is counted");
  require(table.issues.size() == std::min<std::uint64_t>(total, tessary::MAX_ISSUES),
          "issues are kept while fewer than MAX_ISSUES are held");
  for (const tessary::Issue& issue : table.issues) {
    require(known_issue(issue), "known code with its severity");
    (issue.severity == "error" ? errors_kept : warnings_kept) += 1;
  }
  require(table.counts["error"] >= errors_kept && table.counts["warning"] >= warnings_kept,
          "each severity's count covers its kept issues");
  if (total == table.issues.size())
    require(table.counts["error"] == errors_kept && table.counts["warning"] == warnings_kept,
            "untruncated counts equal the kept issues");
  if (!table.issues.empty())
    require(table.counts.entries().front().first == table.issues.front().severity,
            "counts keep the order of first count");
  require(table.valid() == (table.counts["error"] == 0), "valid exactly without errors");
  require(errors_kept == 0 || !table.valid(), "a kept error makes the table invalid");
}

void check_report(const tessary::Table& table) {
  const nlohmann::ordered_json report = table.report();
  require(report.at("data_rows") == table.rows.size() - 1, "data_rows");
  require(report.at("columns") == table.rows.field_count(0), "columns");
  require(report.at("valid_structure") == table.valid(), "valid_structure");
  require(report.at("issues").size() == table.issues.size(), "issues reported");
  require(report.at("issue_details_truncated") == (table.counts.total() > table.issues.size()),
          "issue_details_truncated");
  require(report.at("delimiter") == std::string(1, table.delimiter), "delimiter reported");
  // The text, and reading it back, cost more than everything else here: small reports only.
  if (table.issues.size() > 50) return;
  const std::string text = tessary::report_text(report);
  require(is_ascii(text), "report text is ASCII");
  require(nlohmann::ordered_json::parse(text) == report, "report text reads back as the report");
}

// The table's issues against the reference's, whose list is complete and has no
// `duplicate_header`.
void check_issues(const tessary::Table& table, const Expected& reference) {
  const std::vector<ExpectedIssue>& expected = reference.issues;
  std::vector<tessary::Issue> kept = table.issues;
  bool duplicate = false;
  for (std::size_t i = 0; i < kept.size() && i < 2; ++i)
    if (kept[i].code == "duplicate_header") {
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
      duplicate = true;
      break;
    }
  const Duplicates known = reference.duplicates;
  // The header's issues come first, so they are always kept.
  if (known != Duplicates::unknown)
    require(duplicate == (known == Duplicates::yes), "duplicate_header as the header says");
  require(kept.size() <= expected.size(), "no more issues than the reference finds");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const ExpectedIssue& e = expected[i];
    require(kept[i].severity == e.severity && kept[i].code == e.code &&
                kept[i].record == e.record && kept[i].column == e.column,
            "the issues the reference finds, in its order");
  }
  std::uint64_t errors = duplicate ? 1 : 0, warnings = 0;
  for (const ExpectedIssue& e : expected) (e.severity == "error" ? errors : warnings) += 1;
  require(table.counts["error"] == errors && table.counts["warning"] == warnings,
          "counts equal the reference's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string digest = tessary::sha256_hex(input);
  bool reported = false;  // the report is built from the first table only: JSON is slow here
  for (std::string_view encoding : tessary::ENCODINGS) {
    Reference reference(input, encoding);
    for (const auto& [name, named] : tessary::DELIMITERS) {
      const Expected& expected = reference.outcome(named);
      tessary::Bytes raw(size);
      raw.append(input);
      try {
        tessary::Table table = tessary::inspect_bytes(std::move(raw), encoding, name);
        require(expected.message.empty(), "a table exactly where the reference has one");
        require(table.source.empty(), "no source from bytes");
        require(table.digest == digest, "digest of the raw bytes");
        require(table.encoding == encoding, "encoding as chosen");
        require(tessary::is_delimiter_char(table.delimiter) &&
                    (named == '\0' || table.delimiter == named),
                "delimiter as named or detected");
        require(!table.rows.empty() && table.rows.field_count(0) > 0, "header non-empty");
        require(table.rows.size() <= tessary::MAX_ROWS + 1, "records within the limit");
        for (std::size_t r = 0; r < table.rows.size(); ++r)
          require(table.rows.field_count(r) <= tessary::MAX_COLUMNS, "fields within the limit");
        require(!table.rows.has_replacements(), "the records as read");
        require(table.rows.to_vectors() == expected.rows, "records as the reading rules give");
        check_counts(table);
        check_order(table);
        check_issues(table, expected);
        if (!std::exchange(reported, true)) check_report(table);
      } catch (const tessary::value_error& e) {
        require(!expected.message.empty(), "a message exactly where the reference has one");
        if (e.what() != expected.message) {
          std::fprintf(stderr, "%s / %.*s: \"%s\", expected \"%.*s\"\n",
                       std::string(encoding).c_str(), static_cast<int>(name.size()), name.data(),
                       e.what(), static_cast<int>(expected.message.size()),
                       expected.message.data());
          fail("the reference's message");
        }
      }
    }
  }
  return 0;
}
