/*
 * Checks export_file, plan_export and save_export against a Table built the way inspection would
 * build it from a CSV in a temporary directory. Each test exports to a target next to the source,
 * then compares the written bytes with the ExportSummary, whose hash is recomputed from the file
 * itself. Refusals are compared by their message through failure_of, and each one must leave no
 * target behind. One test also checks that the streamed workbook matches xlsx_bytes apart from
 * time stamps.
 */
#include "tessary/export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/failure.h"
#include "support/temp_dir.h"
#include "support/unzip.h"
#include "tessary/errors.h"
#include "tessary/internal/zip.h"
#include "tessary/sha256.h"
#include "tessary/xlsx.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;
using testing::read_file;
using testing::TempDir;

// The UTF-8 byte-order mark, which every expected CSV output begins with.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A table read from `source`, as inspection would have made it; `errors` structural errors.
Table table_of(const fs::path& source, const Rows& rows, int errors = 0) {
  // The digest is taken from the source's bytes on disk. One warning is always counted, and
  // `errors` error entries are added; the invalid_table case shows that a single error blocks
  // export while a warning alone does not.
  Table table;
  table.source = source;
  table.digest = sha256_hex(read_file(source));
  table.encoding = "utf-8-sig";
  table.rows = Records::from(rows);
  table.counts.add("warning");
  for (int i = 0; i < errors; ++i) table.counts.add("error");
  return table;
}

using testing::failure_of;

// The expected summary hashes the written file, so comparing whole summaries also checks
// output_sha256 against the bytes actually written.
ExportSummary summary_of(const fs::path& written, std::string format, int count, bool neutralize) {
  return ExportSummary{sha256_hex(read_file(written)), std::move(format),
                       static_cast<std::uint64_t>(count), neutralize};
}

class ExportFile : public ::testing::Test {
 protected:
  TempDir dir;
  // Holds a Portuguese decimal (1.234,5), an id with a leading zero, and values starting with =
  // and -, which spreadsheets may read as formulas.
  const fs::path source = dir.write("vendas.csv", "id;valor;nota\r\n007;1.234,5;=x\r\n8;;-5\r\n");
  const Table table =
      table_of(source, {{"id", "valor", "nota"}, {"007", "1.234,5", "=x"}, {"8", "", "-5"}});
  const fs::path target = dir / "out";
};

TEST_F(ExportFile, WritesNeutralizedCsvAndSummarisesIt) {
  ExportSummary summary = export_file(table, target.string(), "csv", {"valor"}, ';', true);
  // The dot in 1.234,5 is dropped and the comma becomes a point, giving 1234.5. Neutralizing
  // prefixes =x and -5 with an apostrophe, the empty value stays empty, and lines end in CR LF
  // after the BOM.
  EXPECT_EQ(read_file(target), std::string(BOM) + "id;valor;nota\r\n007;1234.5;'=x\r\n8;;'-5\r\n");
  EXPECT_EQ(summary, summary_of(target, "csv", 1, true));
}

TEST_F(ExportFile, WritesXlsxWithFormulaLikeValuesAndNeverReportsNeutralize) {
  ExportSummary summary = export_file(table, target.string(), "xlsx", {}, ',', true);
  const std::string written = read_file(target);
  // An xlsx file is a zip archive, so it starts with the local file header signature.
  EXPECT_EQ(written.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(summary, summary_of(target, "xlsx", 0, false));

  const fs::path by_default = dir / "default";
  // With only a path given, the export is xlsx with no decimal columns.
  const ExportSummary defaults = export_file(table, by_default.string());
  EXPECT_EQ(defaults, summary_of(by_default, "xlsx", 0, false));
}

// The workbook goes to the file as it is compressed, through a bounded buffer: the file holds what
// xlsx_bytes builds in memory (time stamps aside), and output_sha256 is the file's own.
TEST_F(ExportFile, StreamedWorkbookHoldsTheBytesOfTheWholeOne) {
  // A fixed seed keeps the random text, and so the file size, the same on every run.
  std::mt19937 generator(5);
  Rows rows = {{"id", "texto"}};
  for (int r = 0; r < 2000; ++r) {
    std::string text(1500, ' ');
    // Codes '!' through 'z', which include &, < and >, so XML escaping is exercised while
    // streaming.
    for (char& c : text) c = static_cast<char>('!' + generator() % 90);  // & < > among them
    rows.push_back({std::to_string(r), text});
  }
  const Table big = table_of(source, rows);
  const ExportSummary summary = export_file(big, target.string());
  const std::string written = read_file(target);
  // Random text compresses poorly, so the file is far larger than the buffer and the buffer must
  // have been flushed several times.
  EXPECT_GT(written.size(), 2 * NEW_FILE_BUFFER) << "the buffer was not filled several times";
  EXPECT_EQ(summary.output_sha256, sha256_hex(written));
  const Bytes whole = xlsx_bytes(big.rows);
  EXPECT_TRUE(testing::without_time_stamps(written) ==
              testing::without_time_stamps(std::string(whole.view())))
      << "the file differs from xlsx_bytes";
}

// The window plans before its save dialog and saves the plan after it: the same file and summary
// as the whole export, and refusals of the plan come before any target exists.
TEST_F(ExportFile, PlanSavedLaterWritesWhatTheWholeExportWrites) {
  const ExportPlan plan = plan_export(table, "csv", {"valor"}, ';', true);
  // The plan already holds the converted records, with 1234.5, before any file exists.
  EXPECT_EQ(plan.records.to_vectors(),
            (Rows{{"id", "valor", "nota"}, {"007", "1234.5", "=x"}, {"8", "", "-5"}}));
  const fs::path whole = dir / "whole";
  // Equal summaries include equal output hashes, so the saved plan and the whole export wrote the
  // same bytes to different paths.
  EXPECT_EQ(save_export(plan, target.string()),
            export_file(table, whole.string(), "csv", {"valor"}, ';', true));
  EXPECT_EQ(read_file(target), read_file(whole));
  // A missing decimal column is refused by plan_export itself, before any save.
  EXPECT_EQ(failure_of([&] { plan_export(table, "csv", {"nope"}); }),
            "value_error: Decimal column not found: nope");
}

TEST_F(ExportFile, CountsDistinctDecimalColumns) {
  Table two = table_of(source, {{"a", "b"}, {"1,5", "2"}});
  // The duplicated "a" is counted once, so three names give 2. The default delimiter is a comma,
  // and 1,5 becomes 1.5.
  EXPECT_EQ(export_file(two, target.string(), "csv", {"a", "a", "b"}).decimal_columns_count, 2u);
  EXPECT_EQ(read_file(target), std::string(BOM) + "a,b\r\n1.5,2\r\n");
}

TEST_F(ExportFile, EveryRefusalLeavesNoFile) {
  // One counted error and a ragged second record make this table refuse export.
  const Table invalid = table_of(source, {{"a"}, {"1", "2"}}, 1);
  struct Case {
    const char* name;
    const Table& table;
    std::string format;
    char delimiter;
    Names decimal_columns;
    bool neutralize;
    std::string failure;
  };
  const std::string bad_form = "value_error: Invalid output format/delimiter.";
  // The cases show the order of checks: format and delimiter come before table validity, format
  // names match case-sensitively, the delimiter is checked even for xlsx, "Valor" is not matched
  // by "valor", and records are numbered with the header as 1, so =x is record 2, column 3.
  const Case cases[] = {
      {"unknown_format", table, "xls", ',', {}, true, bad_form},
      {"format_in_capitals", table, "XLSX", ',', {}, false, bad_form},
      {"empty_format", table, "", ',', {}, false, bad_form},
      {"bad_csv_delimiter", table, "csv", ':', {}, true, bad_form},
      {"delimiter_checked_for_xlsx", table, "xlsx", ' ', {}, false, bad_form},
      {"no_delimiter", table, "csv", '\0', {}, true, bad_form},
      {"delimiter_before_validity", invalid, "csv", '.', {}, true, bad_form},
      {"format_before_validity", invalid, "ods", ',', {}, false, bad_form},
      {"invalid_table",
       invalid,
       "xlsx",
       ',',
       {},
       false,
       "value_error: Export blocked: fix structural errors in the source file."},
      {"missing_column",
       table,
       "xlsx",
       ',',
       {"Valor", "id"},
       false,
       "value_error: Decimal column not found: Valor"},
      {"invalid_pt_decimal",
       table,
       "xlsx",
       ',',
       {"valor", "nota"},
       false,
       "value_error: Ambiguous/invalid PT decimal in record 2, column 3; no output created."},
      {"formula_guard",
       table,
       "csv",
       ',',
       {"valor"},
       false,
       "value_error: CSV contains cells that may be interpreted as formulas. Use text XLSX or "
       "enable explicit apostrophe prefixes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] {
                export_file(c.table, target.string(), c.format, c.decimal_columns, c.delimiter,
                            c.neutralize);
              }),
              c.failure);
    // Every refusal happens before the target is created.
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(ExportFile, NeverReplacesTheInputOrAnExistingFile) {
  const std::string input = read_file(source);
  const std::string replace = "value_error: Output cannot replace the source file.";
  for (const char* format : {"xlsx", "csv"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(failure_of([&] { export_file(table, source.string(), format, {}, ',', true); }),
              replace);
    const fs::path dotted = dir / "." / "vendas.csv";
    // The dotted spelling names the same file, so paths are compared as resolved files, not as
    // strings.
    EXPECT_EQ(failure_of([&] { export_file(table, dotted.string(), format, {}, ',', true); }),
              replace);
  }
  EXPECT_EQ(read_file(source), input);

  const fs::path existing = dir.write("existing.xlsx", "keep");
  // An existing target fails with EEXIST as a system error naming the path, and its content is
  // kept.
  EXPECT_EQ(failure_of([&] { export_file(table, existing.string()); }),
            "system_error generic " + std::to_string(EEXIST) + ": " + existing.string() + ": " +
                std::strerror(EEXIST));
  EXPECT_EQ(read_file(existing), "keep");
}

}  // namespace
}  // namespace tessary
