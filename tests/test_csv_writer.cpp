#include "tessary/csv_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/each_vector_form.h"
#include "support/failure.h"
#include "support/long_records.h"
#include "tessary/checks.h"
#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/errors.h"
#include "tessary/table.h"
#include "tessary/transform.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* FORMULA_MESSAGE =
    "CSV contains cells that may be interpreted as formulas. Use text XLSX or enable explicit "
    "apostrophe prefixes.";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The text after the byte-order mark; also checks that the output stayed in its buffer. The
// writer takes another way for the records in the last 32 bytes of the text: written again with
// a record after them, they must give the same text.
std::string written(const Rows& rows, char delimiter, bool neutralize) {
  Bytes bytes = csv_bytes(Records::from(rows), delimiter, neutralize);
  EXPECT_LE(bytes.size(), bytes.capacity()) << "the output outgrew its buffer";
  std::string_view text = bytes.view();
  EXPECT_EQ(text.substr(0, 3), BOM);
  constexpr std::string_view PAD = "a record past the end";
  Rows padded = rows;
  padded.push_back({std::string(PAD)});
  EXPECT_EQ(csv_bytes(Records::from(padded), delimiter, neutralize).view(),
            std::string(text) + std::string(PAD) + "\r\n")
      << "written otherwise before a last record";
  return std::string(text.substr(3));
}

std::string error_of(const Records& records, char delimiter = ',') {
  return testing::value_error_of([&] { csv_bytes(records, delimiter, false); });
}

// Every test runs under each vector form: the writer marks most records with the form's vectors.
using CsvBytes = testing::EachVectorForm;

TEST_P(CsvBytes, WritesMinimalQuotingAndCrLf) {
  struct Case {
    const char* name;
    Rows rows;
    char delimiter;
    bool neutralize;
    std::string text;  // after the byte-order mark
  };
  const Case cases[] = {
      {"plain", {{"a", "b"}, {"1", "2"}}, ',', false, "a,b\r\n1,2\r\n"},
      {"own_delimiter_quoted", {{"a;b", "c,d"}}, ';', false, "\"a;b\";c,d\r\n"},
      {"other_delimiter_bare", {{"a;b", "c|d", "e\tf"}}, ',', false, "a;b,c|d,e\tf\r\n"},
      {"tab", {{"a\tb", "c,d"}}, '\t', false, "\"a\tb\"\tc,d\r\n"},
      {"pipe", {{"a|b", "c;d"}}, '|', false, "\"a|b\"|c;d\r\n"},
      {"quotes_doubled",
       {{"say \"hi\"", "\"", "x\""}},
       ',',
       false,
       "\"say \"\"hi\"\"\",\"\"\"\",\"x\"\"\"\r\n"},
      {"line_breaks_quoted",
       {{"a\nb", "c\rd", "e\r\nf"}},
       ',',
       false,
       "\"a\nb\",\"c\rd\",\"e\r\nf\"\r\n"},
      {"spaces_and_empties_bare", {{" a ", "", "b", ""}}, ',', false, " a ,,b,\r\n"},
      {"one_empty_field", {{"h"}, {""}, {"x"}}, ',', false, "h\r\n\"\"\r\nx\r\n"},
      {"no_fields", {{"h"}, {}, {"x"}, {}}, ',', false, "h\r\n\r\nx\r\n\r\n"},
      {"two_empty_fields", {{"", ""}}, ';', false, ";\r\n"},
      {"non_ascii_and_nul",
       {{"Stra\xC3\x9F"
         "e",
         std::string("a\0b", 3)}},
       ',',
       false,
       "Stra\xC3\x9F"
       "e," +
           std::string("a\0b", 3) + "\r\n"},
      {"apostrophes",
       {{"-5", "=total", "@x", "+1", "ok", "a=b", ""}},
       ',',
       true,
       "'-5,'=total,'@x,'+1,ok,a=b,\r\n"},
      {"apostrophe_before_leading_whitespace",
       {{" =x", "\t-1", "\r\n@a"}},
       ',',
       true,
       "' =x,'\t-1,\"'\r\n@a\"\r\n"},
      {"apostrophe_inside_quotes",
       {{"=a,b", "=\"x\""}},
       ',',
       true,
       "\"'=a,b\",\"'=\"\"x\"\"\"\r\n"},
      {"whitespace_only_is_not_formula", {{" ", " \t"}}, ';', true, " ; \t\r\n"},
      {"no_records", {}, ',', false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.rows, c.delimiter, c.neutralize), c.text);
  }
}

// Every byte value at positions inside and across the eight-byte words the writer scans, in one
// field and as the last of several fields.
TEST_P(CsvBytes, QuotesExactlyTheFieldsHoldingADelimiterQuoteOrLineBreak) {
  for (char delimiter : DELIMITER_CHARS) {
    for (int byte = 1; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      const bool forces = c == delimiter || c == '"' || c == '\r' || c == '\n';
      for (std::size_t at : {1, 6, 7, 8, 15, 16, 20}) {
        std::string field = "y" + std::string(20, 'x');  // 'y' first: never formula-like
        field[at] = c;
        std::string expected = field;
        if (c == '"') expected.insert(at, 1, '"');
        if (forces) expected = '"' + expected + '"';
        SCOPED_TRACE(::testing::Message()
                     << "delimiter " << int{delimiter} << " byte " << byte << " at " << at);
        EXPECT_EQ(written({{field}}, delimiter, false), expected + "\r\n");
        EXPECT_EQ(written({{"a", "bcdefghij", field}}, delimiter, false),
                  std::string("a") + delimiter + "bcdefghij" + delimiter + expected + "\r\n");
      }
    }
  }
}

TEST_P(CsvBytes, FormulaGuardCoversEveryFieldHeaderIncluded) {
  const Rows blocked[] = {
      {{"a"}, {"-5"}}, {{"=total"}, {"1"}},    {{"a", "b"}, {"1", "2"}, {"x", "@x"}},
      {{"a"}, {"+1"}}, {{"a"}, {" \t\r\n=x"}}, {{"a"}, {"\n-"}},
  };
  for (const Rows& rows : blocked) {
    SCOPED_TRACE(rows.back().back());
    for (char delimiter : DELIMITER_CHARS)
      EXPECT_EQ(error_of(Records::from(rows), delimiter), FORMULA_MESSAGE);
  }
  EXPECT_EQ(error_of(Records::from({{"a"}, {"1-5"}, {" "}, {""}})), "(no failure)");
}

TEST_P(CsvBytes, GuardsPtDecimalsRewrittenToNegatives) {
  Table table;
  table.rows = Records::from({{"v"}, {"-0,5"}});
  Records out = transform(table, {"v"});
  EXPECT_EQ(error_of(out), FORMULA_MESSAGE);
  Bytes bytes = csv_bytes(out, ',', true);
  EXPECT_EQ(bytes.view(), std::string(BOM) + "v\r\n'-0.5\r\n");
}

TEST_P(CsvBytes, WritesReplacedFieldsInPlaceOfTheOriginals) {
  Table table;
  table.rows = Records::from({{"id", "v", "w"},
                              {"1", "1.234,5", "x"},
                              {"2", "7", "y;z"},
                              {"3", "0,5", "z"},
                              {"", "", ""}});
  const Records out = transform(table, {"v"});
  // The originals "1.234,5" and "0,5" would need quotes under the comma; their rewrites do not.
  for (char delimiter : {',', ';'}) {
    SCOPED_TRACE(delimiter);
    Bytes bytes = csv_bytes(out, delimiter, false);
    EXPECT_LE(bytes.size(), bytes.capacity());
    const std::string d(1, delimiter);
    const std::string yz = delimiter == ';' ? "\"y;z\"" : "y;z";
    EXPECT_EQ(bytes.view(), std::string(BOM) + "id" + d + "v" + d + "w\r\n1" + d + "1234.5" + d +
                                "x\r\n2" + d + "7" + d + yz + "\r\n3" + d + "0.5" + d + "z\r\n" +
                                d + d + "\r\n");
  }
}

// Every awkward field the reader distinguishes, written and read back under each delimiter.
Rows tricky_rows() {
  return {
      {"id", "text", ",", ";", "\t", "|"},
      {"", "", "", "", "", ""},
      {"\"", "\"\"", "\"a\"", "a\"b", "x\"", "\"x"},
      {"a\r\nb", "\r", "\n", "\r\n", "a\r", "\nb"},
      {" lead", "trail ", " ", "'", "'quoted'", std::string("nul\0byte", 8)},
      {"a,b;c\td|e", "\",\"", "; ;", "\t\t", "||", "\xC3\xA9\xE2\x86\xB5\xF0\x9F\x98\x80"},
      {""},
      {},
      {"last"},
      {},
  };
}

Rows read_back(const Bytes& bytes, char delimiter) {
  std::string_view text = bytes.view();
  EXPECT_EQ(text.substr(0, 3), BOM);
  text.remove_prefix(3);
  Bytes copy(text.size());
  copy.append(text);
  return read_csv(std::move(copy), delimiter).to_vectors();
}

// The output is written into a buffer sized for the worst case: fields of nothing but double
// quotes, formula-like ones among them, empty fields and records, under every delimiter.
TEST_P(CsvBytes, LargestOutputsStayInTheirBuffer) {
  const Rows rows = {{"=\"\"\"", "\"", "\"\"\"\"", "", "-"}, {""}, {}, {"", ""}, {"@\"", ",;\t|"}};
  for (char delimiter : DELIMITER_CHARS) {
    Bytes bytes = csv_bytes(Records::from(rows), delimiter, true);
    EXPECT_LE(bytes.size(), bytes.capacity());
    EXPECT_EQ(read_back(bytes, delimiter)[0][0], "'=\"\"\"");
  }
}

TEST_P(CsvBytes, ReadsBackAsTheSameRecords) {
  const Rows rows = tricky_rows();
  for (char delimiter : DELIMITER_CHARS) {
    SCOPED_TRACE(::testing::Message() << "delimiter " << int{delimiter});
    EXPECT_EQ(read_back(csv_bytes(Records::from(rows), delimiter, false), delimiter), rows);
  }
}

// Records of 64 KiB or more keep their boundaries in full, made in memory or read: both write the
// same text, which reads back as the records.
TEST_P(CsvBytes, RecordsAround64KiBReadBackAsThemselves) {
  const Rows rows = testing::records_around_64_kib();
  const Bytes written = csv_bytes(Records::from(rows), ',', false);
  EXPECT_EQ(read_back(written, ','), rows);
  Bytes text(written.size());
  text.append(written.view().substr(BOM.size()));
  EXPECT_EQ(csv_bytes(read_csv(std::move(text), ','), ',', false).view(), written.view());
}

TEST_P(CsvBytes, ReadsBackWithApostrophesWhenNeutralized) {
  Rows rows = tricky_rows();
  rows.push_back({"=1+1", " -2", "@a,b", "+\"q\"", "\r\n=x", "-"});
  Rows expected = tricky_rows();
  expected.push_back({"'=1+1", "' -2", "'@a,b", "'+\"q\"", "'\r\n=x", "'-"});
  for (char delimiter : DELIMITER_CHARS) {
    SCOPED_TRACE(::testing::Message() << "delimiter " << int{delimiter});
    EXPECT_EQ(read_back(csv_bytes(Records::from(rows), delimiter, true), delimiter), expected);
  }
}

// The writer's rules restated plainly, field by field.
std::string reference_csv(const Rows& rows, char delimiter, bool neutralize) {
  std::string out;
  for (const auto& row : rows) {
    if (row.size() == 1 && row[0].empty()) out += "\"\"";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) out += delimiter;
      std::string field = neutralize && formula_like(row[i]) ? "'" + row[i] : row[i];
      if (field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos) {
        std::string quoted = "\"";
        for (char c : field) quoted += c == '"' ? "\"\"" : std::string(1, c);
        field = quoted + '"';
      }
      out += field;
    }
    out += "\r\n";
  }
  return out;
}

// Records the writer's marked walks must get right: up to the most fields a record may have,
// mostly empty or mostly filled (the two walks), runs of empty fields of every length around 16
// and 32, fields of up to 80 bytes (quotes are tested by one load of marks for fewer than 57),
// bytes that force quotes, double quotes and formula starts anywhere in them, and the last
// record ending right at the end of the text.
Rows generated_rows(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](std::uint32_t n) { return static_cast<std::size_t>(random() % n); };
  constexpr std::string_view BYTES = "abcxyz019 ,;\t|\"\r\n=+-@'\xC3\xA9";
  Rows rows;
  for (std::size_t r = 0; r < 40; ++r) {
    const std::size_t fields = 1 + below(r % 3 == 0 ? MAX_COLUMNS : 40);
    const std::size_t filled_in = 1 + below(8);  // about one field in this many is filled
    std::vector<std::string> row;
    for (std::size_t f = 0; f < fields; ++f) {
      std::string field;
      if (below(static_cast<std::uint32_t>(filled_in)) == 0) {
        const std::size_t length = below(4) == 0 ? below(81) : 1 + below(8);
        for (std::size_t i = 0; i < length; ++i)
          field += below(6) == 0 ? BYTES[below(BYTES.size())] : static_cast<char>('a' + below(26));
      }
      row.push_back(std::move(field));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The records as the reader stores them, from their own CSV (which the reference writes).
Records read_records(const Rows& rows, char delimiter) {
  const std::string text = reference_csv(rows, delimiter, false);
  Bytes bytes(text.size());
  bytes.append(text);
  return read_csv(std::move(bytes), delimiter);
}

// Made in memory or read, neutralized, and guarded once no field is formula-like.
TEST_P(CsvBytes, WritesGeneratedRecordsAsTheReferenceDoes) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const Rows rows = generated_rows(seed);
    Rows plain = rows;
    for (auto& row : plain)
      for (auto& field : row)
        if (formula_like(field)) field.insert(0, "x");
    for (char delimiter : DELIMITER_CHARS) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " delimiter " << int{delimiter});
      const std::string neutralized = std::string(BOM) + reference_csv(rows, delimiter, true);
      EXPECT_EQ(csv_bytes(Records::from(rows), delimiter, true).view(), neutralized);
      EXPECT_EQ(csv_bytes(read_records(rows, delimiter), delimiter, true).view(), neutralized);
      const std::string guarded = std::string(BOM) + reference_csv(plain, delimiter, false);
      EXPECT_EQ(csv_bytes(Records::from(plain), delimiter, false).view(), guarded);
      EXPECT_EQ(csv_bytes(read_records(plain, delimiter), delimiter, false).view(), guarded);
    }
  }
}

TESSARY_IN_EACH_VECTOR_FORM(CsvBytes);

}  // namespace
}  // namespace tessary
