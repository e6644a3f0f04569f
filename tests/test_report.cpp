/*
 * Checks that report_text writes exactly what the nlohmann JSON library dumps with a two-space
 * indent for the same report. oracle_text builds that tree with ordered_json, so keys appear in
 * insertion order. The cases cover hand-built reports and reports from real inspections: no
 * issues, every issue kind, the largest numbers, strings needing every escape, each delimiter, a
 * truncated issue list and both export formats.
 */
#include "tessary/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/kept_reports.h"
#include "tessary/constants.h"
#include "tessary/inspect.h"
#include "tessary/internal/buffer.h"

namespace tessary {
namespace {

// The oracle: the same report as a JSON tree, dumped by the JSON library.
std::string oracle_text(const Report& report) {
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  // Severity counts keep the order in which entries() gives them, so the report must list them in
  // that same order.
  for (const auto& [severity, count] : report.issue_counts.entries()) counts[severity] = count;
  nlohmann::ordered_json issues = nlohmann::ordered_json::array();
  for (const Issue& issue : report.issues) {
    issues.push_back(nlohmann::ordered_json{{"severity", issue.severity},
                                            {"code", issue.code},
                                            {"record", issue.record},
                                            {"column", issue.column}});
  }
  // ordered_json keeps keys in insertion order, so report_text must emit the fields in exactly
  // this sequence.
  nlohmann::ordered_json json;
  json["version"] = report.version;
  json["input_sha256"] = report.input_sha256;
  json["encoding"] = report.encoding;
  json["delimiter"] = std::string(1, report.delimiter);
  json["data_rows"] = report.data_rows;
  json["columns"] = report.columns;
  json["valid_structure"] = report.valid_structure;
  json["issue_counts"] = std::move(counts);
  json["issues"] = std::move(issues);
  json["issue_details_truncated"] = report.issue_details_truncated;
  // The "export" object appears only when an export summary is present. Without one, the key is
  // absent rather than null.
  if (report.exported) {
    const ExportSummary& summary = *report.exported;
    json["export"] =
        nlohmann::ordered_json{{"output_sha256", summary.output_sha256},
                               {"format", summary.format},
                               {"decimal_columns_count", summary.decimal_columns_count},
                               {"neutralize", summary.neutralize}};
  }
  // dump(2) indents by two spaces and, by default, writes non-ASCII text as raw UTF-8 while
  // escaping control characters.
  return json.dump(2);
}

// Sets only the version, a 64-character digest and the encoding. Every other field keeps its
// default.
Report base_report() {
  Report report;
  report.version = std::string(VERSION);
  report.input_sha256 = std::string(64, 'a');
  report.encoding = "utf-8-sig";
  return report;
}

// Counts each issue under its severity. The structure is valid only when no issue has the error
// severity.
Report with_issues(std::vector<Issue> issues, bool truncated = false) {
  Report report = base_report();
  for (const Issue& issue : issues) report.issue_counts.add(issue.severity);
  report.valid_structure = report.issue_counts[SEVERITY_ERROR] == 0;
  report.issues = std::move(issues);
  report.issue_details_truncated = truncated;
  return report;
}

Table inspected(std::string_view text, std::string_view delimiter) {
  Bytes bytes(text.size());
  bytes.append(text);
  return inspect_bytes(std::move(bytes), "utf-8-sig", delimiter);
}

// Every byte from 0x00 to 0x7F, the quote and backslash among them, and characters of two, three
// and four bytes, the line and paragraph separators too.
std::string every_escape() {
  // These cover all control characters, the quote and backslash that JSON must escape, and
  // multi-byte characters that the dump keeps as raw UTF-8.
  std::string text;
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  return text + "\u00e9\u0085\u2028\u2029\uFEFF\U0001F600\"\\/";
}

TEST(ReportText, IsTheJsonLibrarysTwoSpaceDump) {
  struct Case {
    const char* name;
    Report report;
  };
  std::vector<Case> cases = {
      {"no issues", base_report()},
      {"empty file",
       [] {
         Report r = base_report();
         r.input_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
         return r;
       }()},
      {"every issue kind", with_issues({{"error", "empty_header", 1, 0},
                                        {"error", "duplicate_header", 1, 0},
                                        {"warning", "surrounding_whitespace", 1, 2},
                                        {"error", "column_count", 2, 0},
                                        {"error", "control_character", 3, 1},
                                        {"error", "excel_cell_too_long", 3, 2},
                                        {"warning", "formula_like", 4, 1},
                                        {"warning", "leading_zero", 4, 2},
                                        {"warning", "long_identifier", 4, 3},
                                        {"warning", "duplicate_record", 5, 0}})},
      {"warnings counted first",
       with_issues({{"warning", "formula_like", 2, 1}, {"error", "column_count", 3, 0}})},
      {"largest numbers",
       [] {
         // The record and column take the largest 32-bit value, and the row and column totals take
         // the largest 64-bit value. Adding max minus one to the one error already counted brings
         // that count to the 64-bit maximum.
         Report r = with_issues({{"error", "column_count", 0xFFFFFFFF, 0xFFFFFFFF}}, true);
         r.data_rows = r.columns = std::numeric_limits<std::uint64_t>::max();
         r.issue_counts.add(SEVERITY_ERROR, std::numeric_limits<std::uint64_t>::max() - 1);
         return r;
       }()},
      {"escapes in every string",
       [] {
         Report r = with_issues({{every_escape(), every_escape(), 7, 8}});
         r.version = r.input_sha256 = r.encoding = every_escape();
         r.exported = ExportSummary{every_escape(), every_escape(), 0, false};
         return r;
       }()},
  };
  // These delimiters include the quote, the backslash and a control byte, so the one-character
  // delimiter string must be escaped like any other.
  for (char delimiter : {',', ';', '\t', '|', '"', '\\', '\x01'}) {
    Report r = base_report();
    r.delimiter = delimiter;
    cases.push_back({"delimiter", r});
  }
  std::vector<Issue> many;
  // Exactly MAX_ISSUES detailed issues, flagged as truncated.
  for (std::uint32_t i = 0; i < MAX_ISSUES; ++i) many.push_back({"warning", "formula_like", i, 1});
  cases.push_back({"first issues of more", with_issues(many, true)});
  for (const bool csv : {false, true}) {
    Report r = with_issues({{"warning", "leading_zero", 2, 1}});
    // A CSV export carries a nonzero decimal-column count and neutralization, while an XLSX export
    // has neither.
    r.exported = ExportSummary{std::string(64, 'f'), csv ? "csv" : "xlsx", csv ? 3u : 0u, csv};
    cases.push_back({csv ? "csv export" : "xlsx export", r});
  }
  // Reports of real inspections, one per delimiter.
  for (const auto& [text, delimiter] : std::vector<std::pair<std::string, std::string>>{
           {"id,nome\r\n007,=x\r\n1\r\n007,=x\r\n", "comma"},
           {"a;b\n 1;2\n", "semicolon"},
           {"a\tb\n1\t\n", "tab"},
           {"a|a\n1|2\n", "pipe"},
           {"x,y\n1,2\n3,4\n", "auto"}}) {
    cases.push_back({"inspected", inspected(text, delimiter).report()});
    testing::keep_report(report_text(cases.back().report));
  }

  // Every case must match the library's dump byte for byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report_text(c.report), oracle_text(c.report));
  }
}

}  // namespace
}  // namespace tessary
