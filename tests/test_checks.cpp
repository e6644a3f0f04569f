#include "tessary/checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/each_vector_form.h"
#include "support/long_records.h"
#include "support/reference.h"
#include "tessary/constants.h"
#include "tessary/records.h"
#include "tessary/table.h"
#include "tessary/unicode.h"
#include "tessary/utf8.h"

namespace tessary {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;
using Codes = std::vector<std::string>;

Issue error(std::string code, std::uint32_t record, std::uint32_t column = 0) {
  return {"error", std::move(code), record, column};
}
Issue warning(std::string code, std::uint32_t record, std::uint32_t column = 0) {
  return {"warning", std::move(code), record, column};
}

std::vector<Issue> issues_of(const Rows& rows) { return check_records(Records::from(rows)).issues; }

Codes codes_at(const IssueLog& log, std::uint32_t record, std::uint32_t column) {
  Codes codes;
  for (const Issue& issue : log.issues)
    if (issue.record == record && issue.column == column) codes.push_back(issue.code);
  return codes;
}

Table table_of(const Rows& rows) {
  Table table;
  table.rows = Records::from(rows);
  IssueLog log = check_records(table.rows);
  table.issues = std::move(log.issues);
  table.counts = std::move(log.counts);
  return table;
}

// The report's severities, in the order of their counts.
Codes severities(const Report& report) {
  Codes keys;
  for (const auto& entry : report.issue_counts.entries()) keys.push_back(entry.first);
  return keys;
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(FormulaLike, LooksPastSpacesTabsAndLineBreaksOnly) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"=SUM(A1)", true}, {"+351 912", true}, {"-5", true},       {"@x", true},
      {"  =x", true},     {"\t\r\n-", true},  {"-", true},        {"", false},
      {"   ", false},     {"x=1", false},     {"\v=x", false},    {"\u00a0=x", false},
      {"'=x", false},     {"\0=x"s, false},   {"\uff1dx", false},  // fullwidth equals sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formula_like(c.text), c.expected);
  }
}

// One field, placed as field 2 of data record 2 and of the header: the codes each raises there.
struct FieldCase {
  std::string text;
  Codes in_data;
  Codes in_header;
};

const std::string CELL_LIMIT(32767, 'a');

const FieldCase FIELD_CASES[] = {
    {"plain", {}, {}},
    {"", {}, {}},
    {"0012", {"leading_zero"}, {}},
    {"00", {"leading_zero"}, {}},
    {"0", {}, {}},
    {"012x", {}, {}},
    {"0012 ", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"1234567890123456", {"long_identifier"}, {}},
    {"123456789012345", {}, {}},
    {"0000000000000000", {"leading_zero", "long_identifier"}, {}},
    {"\uff10\uff11\uff12", {}, {}},  // fullwidth digits are not ASCII digits
    {"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661\u0662\u0663\u0664"
     "\u0665",
     {},
     {}},
    {"-5", {"formula_like"}, {"formula_like"}},
    {"+351 912", {"formula_like"}, {"formula_like"}},
    {"=SUM(A1)", {"formula_like"}, {"formula_like"}},
    {"@x", {"formula_like"}, {"formula_like"}},
    {"  =x",
     {"surrounding_whitespace", "formula_like"},
     {"surrounding_whitespace", "formula_like"}},
    {"x=1", {}, {}},
    {"   ", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"x ", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"a\u00a0", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"\u00a0a", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"a\u0085", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"\u3000a", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"a\u2028", {"surrounding_whitespace"}, {"surrounding_whitespace"}},
    {"\u200ba\u200b", {}, {}},  // zero width space
    {"\u00e0", {}, {}},         // ends in byte A0, as NBSP does
    {"\u00e9t\u00e9", {}, {}},
    {"\U0001F600", {}, {}},
    {"a\u0007b", {"control_character"}, {"control_character"}},
    {"a\tb\nc\r\nd", {}, {}},
    {"\0"s, {"control_character"}, {"control_character"}},
    {"\x1f",
     {"control_character", "surrounding_whitespace"},
     {"control_character", "surrounding_whitespace"}},
    {"a\x0b",
     {"control_character", "surrounding_whitespace"},
     {"control_character", "surrounding_whitespace"}},
    {"\x7f", {}, {}},
    {"x\ufffe", {"control_character"}, {"control_character"}},
    {"\uffffx", {"control_character"}, {"control_character"}},
    {"\ufffd\ufeff\uf000", {}, {}},
    {"\xed\xa0\x80", {"control_character"}, {"control_character"}},  // a surrogate's bytes
    {"\ud7ff", {}, {}},
    {"\x07=x", {"control_character"}, {"control_character"}},
    {CELL_LIMIT, {}, {}},
    {CELL_LIMIT + "a", {"excel_cell_too_long"}, {"excel_cell_too_long"}},
    {repeat("\u00e9", 32767), {}, {}},  // 65,534 bytes, 32,767 code units
    {repeat("\u20ac", 32768), {"excel_cell_too_long"}, {"excel_cell_too_long"}},
    {repeat("\U0001F600", 16383) + "a", {}, {}},  // 32,767 code units
    {repeat("\U0001F600", 16384), {"excel_cell_too_long"}, {"excel_cell_too_long"}},
    {repeat("\U0001F600", 20000), {"excel_cell_too_long"}, {"excel_cell_too_long"}},
    {" =" + CELL_LIMIT + "\x07",
     {"control_character", "excel_cell_too_long", "surrounding_whitespace", "formula_like"},
     {"control_character", "excel_cell_too_long", "surrounding_whitespace", "formula_like"}},
    {std::string(32768, '0'),
     {"excel_cell_too_long", "leading_zero", "long_identifier"},
     {"excel_cell_too_long"}},
};

// Every test of the checks runs in each vector form this processor has.
using CheckRecords = testing::EachVectorForm;
TESSARY_IN_EACH_VECTOR_FORM(CheckRecords);

TEST_P(CheckRecords, FieldTestsInDataRecordsAndInTheHeader) {
  for (const FieldCase& c : FIELD_CASES) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    IssueLog log = check_records(Records::from({{"id", c.text}, {"x", c.text}}));
    EXPECT_EQ(codes_at(log, 2, 2), c.in_data);
    EXPECT_EQ(codes_at(log, 1, 2), c.in_header);
    EXPECT_THAT(codes_at(log, 2, 1), ::testing::IsEmpty());
    EXPECT_THAT(codes_at(log, 2, 0), ::testing::IsEmpty());
  }
}

// The same in records of many fields, whose fields are looked at many at a time, at columns
// where such a group begins, ends or is cut short.
TEST_P(CheckRecords, FieldTestsInRecordsOfManyFields) {
  constexpr std::size_t FIELDS = 70;
  for (const FieldCase& c : FIELD_CASES) {
    for (std::size_t column : {1, 16, 17, 64, 65, 70}) {
      SCOPED_TRACE(c.text.substr(0, 40) + " at column " + std::to_string(column));
      Rows rows(3, std::vector<std::string>(FIELDS, "a"));
      for (std::size_t i = 0; i < FIELDS; ++i) rows[0][i] = "h" + std::to_string(i);
      rows[0][column - 1] = c.text;
      rows[1][column - 1] = c.text;
      IssueLog log = check_records(Records::from(rows));
      const auto at = static_cast<std::uint32_t>(column);
      EXPECT_EQ(codes_at(log, 2, at), c.in_data);
      EXPECT_EQ(codes_at(log, 1, at), c.in_header);
      EXPECT_THAT(codes_at(log, 2, at == 1 ? 2 : at - 1), ::testing::IsEmpty());
      EXPECT_THAT(codes_at(log, 3, at), ::testing::IsEmpty());
    }
  }
}

TEST_P(CheckRecords, SeveritiesFollowTheCode) {
  std::vector<Issue> issues = issues_of({{"a", "a", " \x01"}, {"0012", "=x", CELL_LIMIT + "a"}});
  EXPECT_EQ(issues, (std::vector<Issue>{
                        error("duplicate_header", 1),
                        error("control_character", 1, 3),
                        warning("surrounding_whitespace", 1, 3),
                        warning("leading_zero", 2, 1),
                        warning("formula_like", 2, 2),
                        error("excel_cell_too_long", 2, 3),
                    }));
}

// A character found anywhere in a record is reported for the field that holds it, wherever it
// falls in the words the record is read in.
TEST_P(CheckRecords, ControlCharacterIsFoundAtEveryOffset) {
  for (std::size_t at = 0; at < 48; ++at) {
    SCOPED_TRACE(at);
    std::string record(48, 'x');
    record[at] = '\x07';
    Rows rows = {{"a", "b", "c"}, {record.substr(0, 5), record.substr(5, 20), record.substr(25)}};
    std::uint32_t column = at < 5 ? 1 : at < 25 ? 2 : 3;
    EXPECT_EQ(issues_of(rows), std::vector<Issue>{error("control_character", 2, column)});

    // Non-ASCII bytes at the same place send the record down the same byte-by-byte path.
    std::string accented = record;
    accented.replace(at, 1, "\u00e9");
    rows = {{"a", "b"}, {accented.substr(0, 25), accented.substr(25)}};
    EXPECT_THAT(issues_of(rows), ::testing::IsEmpty());
  }
}

// Runs of empty fields are passed over quickly; the one field that is not must still be found.
// So are runs of plain fields in records of many fields.
TEST_P(CheckRecords, FieldAmongEmptyOnesIsFoundAtEveryColumn) {
  for (const std::string filler : {"", "a"}) {
    SCOPED_TRACE(filler);
    Rows rows = {std::vector<std::string>(MAX_COLUMNS, "h")};
    rows[0][0] = "id";
    std::vector<Issue> expected = {error("duplicate_header", 1)};
    for (std::uint32_t column = 1; column <= MAX_COLUMNS; ++column) {
      rows.emplace_back(MAX_COLUMNS, filler);
      rows.back()[column - 1] = "=x";
      expected.push_back(warning("formula_like", column + 1, column));
    }
    EXPECT_EQ(issues_of(rows), expected);
  }
}

// With the header fields (from 0) that the window marks for each of the header's issues.
TEST_P(CheckRecords, HeaderChecks) {
  using Columns = std::vector<std::size_t>;
  struct Case {
    Rows header;
    std::vector<Issue> expected;
    Columns empty_columns = {};
    Columns duplicate_columns = {};
  };
  const Case cases[] = {
      {{{"a", " A"}},
       {error("duplicate_header", 1), warning("surrounding_whitespace", 1, 2)},
       {},
       {0, 1}},
      {{{"a", "", "b"}}, {error("empty_header", 1)}, {1}},
      {{{"a", "", "", ""}},
       {error("empty_header", 1), error("duplicate_header", 1)},
       {1, 2, 3},
       {1, 2, 3}},
      {{{" ", "\u00a0"}},
       {error("empty_header", 1), error("duplicate_header", 1),
        warning("surrounding_whitespace", 1, 1), warning("surrounding_whitespace", 1, 2)},
       {0, 1},
       {0, 1}},
      {{{"ID", " id", "Id "}},
       {error("duplicate_header", 1), warning("surrounding_whitespace", 1, 2),
        warning("surrounding_whitespace", 1, 3)},
       {},
       {0, 1, 2}},
      {{{"b", "a\t", "b", "A"}},
       {error("duplicate_header", 1), warning("surrounding_whitespace", 1, 2)},
       {},
       {0, 1, 2, 3}},
      {{{"Stra\u00dfe", "STRASSE"}}, {error("duplicate_header", 1)}, {}, {0, 1}},
      {{{"\u212a", "k"}}, {error("duplicate_header", 1)}, {}, {0, 1}},  // Kelvin sign
      {{{"\u00e9", "e\u0301"}}, {}},                                    // no normalisation
      {{{"a\0"s, "a"}}, {error("control_character", 1, 1)}},
      {{{"a", "b", "c"}}, {}},
      {{{"0012", "1234567890123456"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.header));
    EXPECT_EQ(issues_of(c.header), c.expected);
    const Records rows = Records::from(c.header);
    EXPECT_EQ(header_issue_columns(rows, IssueCode::empty_header), c.empty_columns);
    EXPECT_EQ(header_issue_columns(rows, IssueCode::duplicate_header), c.duplicate_columns);
    EXPECT_THAT(header_issue_columns(rows, IssueCode::column_count), ::testing::IsEmpty());
  }
}

TEST_P(CheckRecords, ColumnCountAndFieldsBeyondTheHeader) {
  EXPECT_EQ(issues_of({{"a", "b", "c"}, {"0012"}, {"x", "y", "z", "=x"}}),
            (std::vector<Issue>{error("column_count", 2), warning("leading_zero", 2, 1),
                                error("column_count", 3), warning("formula_like", 3, 4)}));
}

TEST_P(CheckRecords, DuplicateRecords) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<Issue> expected;
  };
  const std::string long_a = repeat("0123456789abcdef", 5);
  std::string long_b = long_a;
  long_b[40] = 'X';
  const Case cases[] = {
      {"three identical records",
       {{"a", "b"}, {"1", "2"}, {"1", "2"}, {"1", "2"}},
       {warning("duplicate_record", 3), warning("duplicate_record", 4)}},
      {"a record identical to the header", {{"a", "b"}, {"a", "b"}}, {}},
      {"not adjacent",
       {{"a", "b"}, {"1", "2"}, {"3", "4"}, {"1", "2"}},
       {warning("duplicate_record", 4)}},
      {"same bytes, other boundaries", {{"a", "b"}, {"a", "bc"}, {"ab", "c"}}, {}},
      {"empty field moved", {{"a", "b"}, {"", "x"}, {"x", ""}}, {}},
      {"long records differing in the middle", {{"a", "b"}, {long_a, "x"}, {long_b, "x"}}, {}},
      {"long identical records", {{"a"}, {long_a}, {long_a}}, {warning("duplicate_record", 3)}},
      {"case matters", {{"a"}, {"x"}, {"X"}}, {}},
      {"empty fields", {{"a", "b"}, {"", ""}, {"", ""}}, {warning("duplicate_record", 3)}},
      {"two blank lines",
       {{"a"}, {}, {}},
       {error("column_count", 2), error("column_count", 3), warning("duplicate_record", 3)}},
      {"a blank line is not one empty field",
       {{"a", "b"}, {}, {""}},
       {error("column_count", 2), error("column_count", 3)}},
      {"one field less", {{"a", "b"}, {"1", ""}, {"1"}}, {error("column_count", 3)}},
      {"field issues follow",
       {{"a", "b"}, {"=x"}, {"=x"}},
       {error("column_count", 2), warning("formula_like", 2, 1), error("column_count", 3),
        warning("duplicate_record", 3), warning("formula_like", 3, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(issues_of(c.rows), c.expected);
  }
}

TEST_P(CheckRecords, DuplicatesAmongManyRecords) {
  Rows rows = {{"id", "name"}};
  for (int i = 0; i < 20000; ++i)
    rows.push_back({std::to_string(i % 3000), "n" + std::to_string(i % 7)});
  IssueLog log = check_records(Records::from(rows));
  // 3,000 and 7 are coprime, so the 20,000 pairs (i mod 3,000, i mod 7) are all distinct.
  EXPECT_EQ(log.counts.total(), 0u);

  rows.resize(1);
  for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i % 3000), "n"});
  log = check_records(Records::from(rows));
  EXPECT_EQ(log.counts[SEVERITY_WARNING], 17000u);
  EXPECT_EQ(log.issues.front(), warning("duplicate_record", 3002));
}

TEST_P(CheckRecords, FirstIssuesAreKeptAndAllAreCounted) {
  struct Case {
    std::size_t records;
    bool truncated;
  };
  for (Case c : {Case{999, false}, Case{1000, false}, Case{1001, true}, Case{1200, true}}) {
    SCOPED_TRACE(c.records);
    Rows rows = {{"h"}};
    for (std::size_t i = 0; i < c.records; ++i) rows.push_back({"=" + std::to_string(i)});
    Table table = table_of(rows);
    EXPECT_EQ(table.issues.size(), std::min<std::size_t>(c.records, MAX_ISSUES));
    EXPECT_EQ(table.issues.back(),
              warning("formula_like", static_cast<std::uint32_t>(table.issues.size() + 1), 1));
    EXPECT_EQ(table.counts[SEVERITY_WARNING], c.records);
    Report report = table.report();
    EXPECT_EQ(report.issue_counts[SEVERITY_WARNING], c.records);
    EXPECT_EQ(report.issues, table.issues);
    EXPECT_EQ(report.issue_details_truncated, c.truncated);
  }
}

TEST_P(CheckRecords, ManyWarningsLeaveTheTableValid) {
  Rows rows = {{"h", "g"}};
  for (int i = 0; i < 2500; ++i) rows.push_back({" " + std::to_string(i), std::to_string(i) + " "});
  Table table = table_of(rows);
  EXPECT_EQ(table.issues.size(), MAX_ISSUES);
  EXPECT_EQ(table.counts[SEVERITY_WARNING], 5000u);
  EXPECT_EQ(table.counts.entries().size(), 1u);
  EXPECT_TRUE(table.valid());
  EXPECT_TRUE(table.report().valid_structure);
}

TEST_P(CheckRecords, CountsListSeveritiesInTheOrderFirstFound) {
  Table table = table_of({{"a", "b"}, {"=x", "y"}, {"z"}});
  EXPECT_EQ(severities(table.report()), (std::vector<std::string>{"warning", "error"}));
  EXPECT_FALSE(table.valid());

  table = table_of({{"a", "b"}, {"z"}, {"=x", "y"}});
  EXPECT_EQ(severities(table.report()), (std::vector<std::string>{"error", "warning"}));
}

TEST_P(CheckRecords, CleanTableReportsNoIssues) {
  Table table = table_of({{"id", "name"}, {"1", "Ana"}, {"2", "Jos\u00e9"}});
  Report report = table.report();
  EXPECT_TRUE(report.issue_counts.entries().empty());
  EXPECT_TRUE(report.issues.empty());
  EXPECT_TRUE(report.valid_structure);
  EXPECT_FALSE(report.issue_details_truncated);
  EXPECT_TRUE(table.counts.entries().empty());
}

TEST_P(CheckRecords, NoRecordsNoIssues) {
  IssueLog log = check_records(Records());
  EXPECT_TRUE(log.issues.empty());
  EXPECT_EQ(log.counts.total(), 0u);
}

// Whether the header has names equal once trimmed and case folded, by the program's own folding
// (the reference leaves folding to its caller).
bool duplicate_names(const std::vector<std::string>& header) {
  std::set<std::string> names;
  for (const std::string& field : header)
    if (!names.insert(case_fold(trim_whitespace(field))).second) return true;
  return false;
}

// Random records built from pieces that sit on the edges of every test, records of 0 to 5 fields
// against a header of 3, and repeats of earlier records: the fast checks must find exactly what
// the plain reading finds.
TEST_P(CheckRecords, AgreeWithAPlainReading) {
  // clang-format off
  const std::string pieces[] = {
      "", " ", "\t", "\n", "\r", "\x07", "\x1f", "\x0b", "\0"s, "=", "+", "-", "@", "0", "1", "9",
      "a", "Z", "\u00a0", "\u0085", "\u00e0", "\u00e9", "\u1680", "\u2000", "\u200a", "\u200b",
      "\u2028", "\u202f", "\u205f", "\u3000", "\u3001", "\u20ac", "\ufeff", "\ufffd", "\ufffe",
      "\uffff", "\ud7ff", "\ue000", "\U0001F600", "\U0010FFFF", "0000000000000000",
      "abcdefghijklmnopq", "\u00df", "SS", "\u212a", "k"};
  // clang-format on
  std::mt19937 random(20240611);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // Short records, then records of many fields, whose fields are marked before they are tested.
  for (int round = 0; round < 260; ++round) {
    SCOPED_TRACE(round);
    const bool wide = round >= 200;
    Rows rows;
    for (int r = 0; r < (wide ? 12 : 40); ++r) {  // under the cap on issues kept
      if (r > 1 && pick(4) == 0) {
        rows.push_back(rows[1 + pick(rows.size() - 1)]);
        continue;
      }
      std::vector<std::string> row(r == 0 ? 3 : wide ? 60 + pick(40) : pick(6));
      for (std::string& field : row)
        for (std::size_t k = pick(7); k > 0; --k) field += pieces[pick(std::size(pieces))];
      rows.push_back(std::move(row));
    }
    ASSERT_EQ(issues_of(rows), reference::check(rows, duplicate_names(rows[0])))
        << ::testing::PrintToString(rows);
  }
}

// Characters that put every value a first or a last byte can have at a field's edges: every
// ASCII character, the first and the last character of each lead byte, every whitespace
// character and the first character ending in each continuation byte.
std::vector<std::string> edge_characters() {
  std::vector<std::string> characters;
  for (int b = 0; b < 0x80; ++b) characters.emplace_back(1, static_cast<char>(b));
  std::set<unsigned char> leads, ends;
  std::string previous;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    const std::string character = utf8_of(c);
    const auto lead = static_cast<unsigned char>(character.front());
    if (!previous.empty() && static_cast<unsigned char>(previous.front()) != lead)
      characters.push_back(previous);  // the last of the lead before
    if (leads.insert(lead).second ||
        ends.insert(static_cast<unsigned char>(character.back())).second ||
        reference::is_whitespace(c))
      characters.push_back(character);
    previous = character;
  }
  characters.push_back(previous);
  return characters;
}

// Every such character alone, first and last in a field, before a code's digits and after a
// leading zero, through every walk over the fields: records of 3 fields (the plain walk), of 20
// and of 70 with text in every field (the vector forms' groups, the marked walk) at the columns
// where a group begins and ends, and of 70 mostly empty (the plain walk's skipping of empty
// fields). The checks must find what the plain reading finds.
TEST_P(CheckRecords, EveryFirstAndLastByteThroughEveryWalk) {
  std::vector<std::string> fields;
  for (const std::string& c : edge_characters())
    for (const std::string& field : {c, c + "a", "a" + c, c + "000000000000000", "0" + c})
      fields.push_back(field);
  struct Shape {
    std::size_t fields;
    const char* filler;
    std::size_t column;
  };
  const Shape shapes[] = {{3, "a", 2},   {20, "a", 1},  {20, "a", 20}, {70, "a", 1},
                          {70, "a", 64}, {70, "a", 70}, {70, "", 35}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.fields) + " fields, column " + std::to_string(shape.column));
    Rows header(1, std::vector<std::string>(shape.fields));
    for (std::size_t i = 0; i < shape.fields; ++i) header[0][i] = "h" + std::to_string(i);
    for (std::size_t at = 0; at < fields.size(); at += 100) {
      Rows rows = header;
      for (std::size_t i = at; i < std::min(at + 100, fields.size()); ++i) {
        rows.emplace_back(shape.fields, shape.filler);
        rows.back()[shape.column - 1] = fields[i];
      }
      ASSERT_EQ(issues_of(rows), reference::check(rows, false)) << ::testing::PrintToString(rows);
    }
  }
}

// Records of 64 KiB or more keep their boundaries in full: the records around that length, the
// same with findings in their first, middle and last fields and with 70 fields (more than the
// walks of many fields take at a time), all repeated; and two records of the same text and 16-bit
// boundaries that differ by 65536 (a field of 64 KiB on either side of an empty one), which only
// the full boundaries tell apart.
TEST_P(CheckRecords, RecordsAround64KiBAgreeWithAPlainReading) {
  const Rows around = testing::records_around_64_kib();
  Rows rows = around;
  for (std::size_t r = 1; r < around.size(); ++r) {
    std::vector<std::string> row = around[r];
    if (row.empty()) continue;
    row.front() = " " + row.front();
    row.back() += "\u00a0";
    row[row.size() / 2].insert(0, "=");
    rows.push_back(row);
    row.resize(70, "007");
    row[20] = "\x01 \u2000";
    rows.push_back(std::move(row));
  }
  rows.insert(rows.end(), rows.begin() + 1, rows.end());
  rows.push_back({std::string(65536, 'e'), ""});
  rows.push_back({"", std::string(65536, 'e')});
  ASSERT_EQ(issues_of(rows), reference::check(rows, duplicate_names(rows[0])));
}

}  // namespace
}  // namespace tessary
