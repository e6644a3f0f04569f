/*
 * Checks is_pt_number against texts it must accept or refuse, and checks transform's rewriting of
 * PT decimals in the named columns of a Table. Each test builds a Table with table_of and passes
 * it to transform with a list of column names. It then compares either the returned Records or,
 * through error_of, the message of the value error that transform raises. Together the cases
 * require the following: only chosen columns change, and fields left alone share storage with the
 * input. A name given twice counts once, and a bad field is reported at its first position in file
 * order. Missing names are listed once in sorted order, and a table with an "error" severity is
 * blocked before any name is looked at.
 */
#include "tessary/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure.h"
#include "tessary/errors.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// Builds a Table from `rows`, whose first row the tests treat as the header, and adds each listed
// severity to its counts once per listing, so {"warning", "warning"} adds two.
Table table_of(const Rows& rows, const std::vector<std::string_view>& severities = {}) {
  Table table;
  table.source = "/nowhere/in.csv";
  table.rows = Records::from(rows);
  for (std::string_view severity : severities) table.counts.add(severity);
  return table;
}

// Runs transform on the table and returns the message of the value error that
// testing::value_error_of catches from it.
std::string error_of(const Table& table, const Names& names) {
  return testing::value_error_of([&] { transform(table, names); });
}

// Expected message for a bad field; the header counts as record 1 and columns start at 1, so the
// first column of the second data row is pt_error(3, 1).
std::string pt_error(int record, int column) {
  return "Ambiguous/invalid PT decimal in record " + std::to_string(record) + ", column " +
         std::to_string(column) + "; no output created.";
}

// Accepted texts are an optional sign, then digits that are either ungrouped or in dot-separated
// groups of three after a first group of one to three, then optionally a comma and digits.
TEST(IsPtNumber, AcceptsOnlyTheWholePattern) {
  const char* accepted[] = {"0",
                            "12",
                            "007",
                            "1,5",
                            "0,25",
                            "-0,5",
                            "+1.000.000",
                            "1.234",
                            "1.234,56",
                            "123.456.789,012",
                            "-1",
                            "+0,000",
                            "12345678901234567890"};
  // Refused texts include empty and sign-only texts, wrong group sizes, a comma before dots,
  // surrounding whitespace, exponent and hexadecimal forms, and a two-byte non-ASCII sequence.
  const char* refused[] = {"",      "+",        "-",        ",",     "1.23",   "1.2345",
                           "12.34", "1,234.56", ",5",       "5,",    "1 234",  " 1,5",
                           "1,5 ",  "1.234.5",  "1234.567", ".123",  "1.",     "1,2,3",
                           "1,2.3", "1e5",      "--1",      "+-1",   "1.234,", "\xD9\xA1",
                           "0x10",  "1.234\n",  "\t1",      "1..234"};
  for (const char* text : accepted) EXPECT_TRUE(is_pt_number(text)) << text;
  for (const char* text : refused) EXPECT_FALSE(is_pt_number(text)) << text;
  // Every refused value is reported with its own coordinates, not rewritten.
  for (const char* text : refused) {
    // is_pt_number refuses the empty text, yet transform leaves empty fields alone, so there is no
    // error to check for it.
    if (*text == '\0') continue;  // empty fields stay empty
    SCOPED_TRACE(text);
    // The header is "v", record 2 holds a valid "1", and the refused text is record 3, column 1.
    EXPECT_EQ(error_of(table_of({{"v"}, {"1"}, {text}}), {"v"}), pt_error(3, 1));
  }
}

TEST(Transform, RewritesPtDecimalsInTheChosenColumnsOnly) {
  const Rows input = {{"id", "v", "w"},
                      {"1,5", "1,5", "1.234,56"},  // "id" is not chosen: left as it is
                      {"007", "12", "-0,5"},
                      {"x", "0,25", "+1.000.000"},
                      {"", "", "1.234"}};
  Table table = table_of(input);
  // Names are given out of column order; in the chosen columns dots are dropped, the comma becomes
  // a dot and the sign is kept, so "+1.000.000" becomes "+1000000" and "1.234,56" becomes
  // "1234.56".
  Records out = transform(table, {"w", "v"});
  EXPECT_EQ(out.to_vectors(), (Rows{{"id", "v", "w"},
                                    {"1,5", "1.5", "1234.56"},
                                    {"007", "12", "-0.5"},
                                    {"x", "0.25", "+1000000"},
                                    {"", "", "1234"}}));
  // transform returns new Records and leaves the input table's rows unchanged.
  EXPECT_EQ(table.rows.to_vectors(), input);
}

TEST(Transform, SharesEveryFieldItDoesNotRewrite) {
  Table table = table_of({{"id", "v"}, {"007", "1,5"}, {"8", "12"}, {"9", ""}});
  // With no names nothing is rewritten, so the result equals the input and holds no replacements.
  Records same = transform(table);
  EXPECT_FALSE(same.has_replacements());
  ASSERT_EQ(same, table.rows);
  // Equal data pointers show that a field refers to the same storage as the input rather than to
  // its own copy.
  for (std::size_t i = 0; i < same.total_fields(); ++i)
    EXPECT_EQ(same.field(i).data(), table.rows.field(i).data()) << i;

  Records out = transform(table, {"v"});
  ASSERT_EQ(out.total_fields(), table.rows.total_fields());
  for (std::size_t i = 0; i < out.total_fields(); ++i) {
    // Field indexes run over all records row by row: "id" is 0, "v" is 1, "007" is 2, "1,5" is 3,
    // "8" is 4, "12" is 5, "9" is 6 and "" is 7.
    const bool rewritten = i == 3;  // only "1,5"; "12" and "" come out as they were
    EXPECT_EQ(out.field(i).data() == table.rows.field(i).data(), !rewritten) << i;
  }
  EXPECT_EQ(out.field(3), "1.5");
}

TEST(Transform, NamingAColumnTwiceIsNamingItOnce) {
  Table table = table_of({{"a", "b"}, {"1,5", "2,5"}});
  EXPECT_EQ(transform(table, {"b", "b"}), transform(table, {"b"}));
  EXPECT_EQ(transform(table, {"b", "b"}).to_vectors(), (Rows{{"a", "b"}, {"1,5", "2.5"}}));
}

TEST(Transform, ReportsTheFirstInvalidFieldInFileOrder) {
  struct Case {
    const char* name;
    Rows rows;
    Names names;
    std::string message;
  };
  // Each case expects the first bad field when records are scanned top to bottom and columns left
  // to right, whatever the order of the names. In the third case, "z" in column 1 is reported
  // ahead of "y" in column 3 even though "c" is named first.
  const Case cases[] = {
      {"third_data_record_fourth_column",
       {{"a", "b", "c", "d"}, {"", "", "", "1"}, {"", "", "", "2,0"}, {"", "", "", "1.23"}},
       {"d"},
       pt_error(4, 4)},
      {"earlier_record_wins",
       {{"a", "b"}, {"1", "2"}, {"1", "x"}, {"y", "2"}},
       {"a", "b"},
       pt_error(3, 2)},
      {"lower_column_wins_within_a_record",
       {{"a", "b", "c"}, {"1,5", "", "2,5"}, {"z", "", "y"}},
       {"c", "a"},
       pt_error(3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(table_of(c.rows), c.names), c.message);
  }
}

TEST(Transform, ListsMissingNamesOnceInCodePointOrder) {
  struct Case {
    Names names;
    std::string message;
  };
  // Missing names are deduplicated and sorted by code point, so uppercase ASCII comes before
  // lowercase and multibyte texts come after ASCII. Matching is exact: case and a trailing space
  // both count, and the empty name is reported as missing.
  const Case cases[] = {
      {{"b", "a"}, "Decimal column not found: a, b"},
      {{"x", "Price", "x"}, "Decimal column not found: x"},  // found names are not listed
      {{"\xC3\xA9", "z", "Z", "a"}, "Decimal column not found: Z, a, z, \xC3\xA9"},
      {{"\xF0\x9F\x98\x80", "\xEF\xBC\xA1"},
       "Decimal column not found: \xEF\xBC\xA1, \xF0\x9F\x98\x80"},
      {{"price"}, "Decimal column not found: price"},  // case matters
      {{"Price "}, "Decimal column not found: Price "},
      {{""}, "Decimal column not found: "},
  };
  // The headers are "Price" and "Cost ", the second with a trailing space.
  Table table = table_of({{"Price", "Cost "}, {"1", "2"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(error_of(table, c.names), c.message);
  }
  // A header with a trailing space is matched by exactly that text only.
  EXPECT_EQ(error_of(table, {"Cost"}), "Decimal column not found: Cost");
  // "2" is already a valid PT number and comes out as it was.
  EXPECT_EQ(transform(table, {"Cost "}).to_vectors()[1][1], "2");
}

TEST(Transform, BlocksTablesWithErrorsBeforeLookingAtNames) {
  const std::string blocked = "Export blocked: fix structural errors in the source file.";
  // An "error" severity blocks the export even when a named column is missing, so the block is
  // checked first; a table with no names given is still blocked.
  EXPECT_EQ(error_of(table_of({{"a"}, {"1"}}, {"warning", "error"}), {"missing"}), blocked);
  EXPECT_EQ(error_of(table_of({{"a"}, {"1"}}, {"error"}), {}), blocked);

  // Warnings alone do not block, and the column is rewritten as usual.
  Table warned = table_of({{"a"}, {"1,5"}}, {"warning", "warning"});
  EXPECT_EQ(transform(warned, {"a"}).to_vectors(), (Rows{{"a"}, {"1.5"}}));
}

}  // namespace
}  // namespace tessary
