// Inspection from bytes, under every encoding and every delimiter, "auto" included. The outcome
// must be one of the inspection's messages or a table that agrees with itself (limits, issue
// order, counts and cap, report) and with a plain reference: the program's own decoders and
// delimiter detection, then the plain reader and content checks of tests/support/reference.h,
// and a plain reading of the detection's contract. Every vector form the processor has inspects
// the input, and all must come to the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reference_detect.h"
#include "support/reference.h"
#include "support/vector_forms.h"
#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/inspect.h"
#include "tessary/sha256.h"
#include "tessary/sniff.h"

namespace {

namespace reference = tessary::reference;

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr std::string_view BYTES_LIMIT = "Prototype limit: 10 MiB per file.";
constexpr std::string_view ENCODING_FAILURE =
    "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";
constexpr std::string_view NOT_DETECTED = "Delimiter could not be detected. Select it explicitly.";
constexpr std::string_view NO_HEADER = "Empty file or missing header.";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void require(bool ok, const char* what) {
  if (!ok) fail(what);
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// `s` without surrounding whitespace, as code points.
std::u32string trimmed(std::string_view s) {
  const std::u32string cps = reference::code_points(s);
  std::size_t b = 0, e = cps.size();
  while (b < e && reference::is_whitespace(cps[b])) ++b;
  while (e > b && reference::is_whitespace(cps[e - 1])) --e;
  return cps.substr(b, e - b);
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
  std::vector<tessary::Issue> issues;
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
    reference::ReadOutcome read = reference::read(text_.view(), used);
    e.message = read.message;
    e.rows = std::move(read.rows);
    if (e.message.empty() && (e.rows.empty() || e.rows[0].empty())) e.message = NO_HEADER;
    if (e.message.empty()) {
      e.issues = reference::check(e.rows, false);  // duplicate_header is bounded apart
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
    if (d != reference_detection::detect(all.substr(0, cut), cut < all.size())) {
      std::fprintf(stderr, "detected '%c', the contract gives '%c'\n", d.value_or('0'),
                   reference_detection::detect(all.substr(0, cut), cut < all.size()).value_or('0'));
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
  const tessary::Report report = table.report();
  require(report.data_rows == table.rows.size() - 1, "data_rows");
  require(report.columns == table.rows.field_count(0), "columns");
  require(report.valid_structure == table.valid(), "valid_structure");
  require(report.issues == table.issues, "issues reported");
  require(report.issue_details_truncated == (table.counts.total() > table.issues.size()),
          "issue_details_truncated");
  require(report.delimiter == table.delimiter, "delimiter reported");
  // The text, and reading it back, cost more than everything else here: small reports only.
  if (table.issues.size() > 50) return;
  const std::string text = tessary::report_text(report);
  require(is_ascii(text), "report text is ASCII");
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  require(json.at("delimiter") == std::string(1, table.delimiter), "delimiter read back");
  require(json.at("issues").size() == table.issues.size(), "issues read back");
  require(json.at("data_rows") == report.data_rows, "data_rows read back");
}

// The table's issues against the reference's, whose list is complete and has no
// `duplicate_header`.
void check_issues(const tessary::Table& table, const Expected& reference) {
  const std::vector<tessary::Issue>& expected = reference.issues;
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
    require(kept[i] == expected[i], "the issues the reference finds, in its order");
  }
  std::uint64_t errors = duplicate ? 1 : 0, warnings = 0;
  for (const tessary::Issue& e : expected) (e.severity == "error" ? errors : warnings) += 1;
  require(table.counts["error"] == errors && table.counts["warning"] == warnings,
          "counts equal the reference's");
}

// What an inspection comes to, for comparing the vector forms: the table's records, issues and
// counts and its delimiter, or the message.
struct Inspected {
  Rows rows;
  std::vector<tessary::Issue> issues;
  tessary::Counts counts;
  char delimiter = 0;
  std::string message;
  friend bool operator==(const Inspected&, const Inspected&) = default;
};

Inspected inspected(std::string_view input, std::string_view encoding, std::string_view name) {
  tessary::Bytes raw(input.size());
  raw.append(input);
  try {
    tessary::Table table = tessary::inspect_bytes(std::move(raw), encoding, name);
    return {table.rows.to_vectors(), table.issues, table.counts, table.delimiter, ""};
  } catch (const tessary::value_error& e) {
    return {{}, {}, {}, 0, e.what()};
  }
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
      const std::string_view delimiter_name = name;  // a binding the lambda can capture
      require(tessary::testing::same_in_each_vector_form(
                  [&] { return inspected(input, encoding, delimiter_name); }),
              "the same inspection in every vector form");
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
