#include "tessary/csv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/each_vector_form.h"
#include "support/failure.h"
#include "support/long_records.h"
#include "support/reference.h"
#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/inspect.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* MALFORMED = "Malformed CSV or oversized field; check quotes and delimiter.";

Bytes bytes_of(const std::string& s) {
  Bytes b(s.size());
  b.append(s);
  return b;
}

Rows read(const std::string& text, char delimiter = ',') {
  return read_csv(bytes_of(text), delimiter).to_vectors();
}

struct ReadCase {
  const char* name;
  std::string text;
  char delimiter;
  Rows rows;  // ignored when `error` is set
  const char* error = nullptr;
};

const std::vector<ReadCase>& read_cases() {
  static const std::vector<ReadCase> cases = {
      {"crlf_records", "a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"extra_crlf_is_blank_record", "a,b\r\n1,2\r\n\r\n", ',', {{"a", "b"}, {"1", "2"}, {}}},
      {"lone_cr_and_lf", "a\rb\nc", ',', {{"a"}, {"b"}, {"c"}}},
      {"no_final_break", "a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"blank_lines_inside", "a\n\n\r\n\rb\n", ',', {{"a"}, {}, {}, {}, {"b"}}},
      {"empty_text", "", ',', {}},
      {"only_line_break", "\r\n", ',', {{}}},
      {"empty_fields", ",,\n,", ',', {{"", "", ""}, {"", ""}}},
      {"trailing_delimiter", "a,\n", ',', {{"a", ""}}},
      // Runs of empty fields longer than 16, before an unquoted and a quoted field, to the end.
      {"long_empty_runs",
       std::string(20, ';') + "x\n" + std::string(17, ';') + "\"q\"\r\n" + std::string(33, ';'),
       ';',
       [] {
         Rows rows = {Rows::value_type(20, ""), Rows::value_type(17, ""), Rows::value_type(34, "")};
         rows[0].push_back("x");
         rows[1].push_back("q");
         return rows;
       }()},
      {"spaces_kept", " a , b ", ',', {{" a ", " b "}}},
      {"quoted_delimiter_and_breaks",
       "\"a,b\",\"x\r\ny\",\"p\rq\"\n",
       ',',
       {{"a,b", "x\r\ny", "p\rq"}}},
      {"doubled_quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", ',', {{"say \"hi\"", "\""}}},
      {"empty_quoted", "\"\",\"\"\r\n\"\"", ',', {{"", ""}, {""}}},
      {"quote_inside_unquoted", "x\"y,1", ',', {{"x\"y", "1"}}},
      {"quote_at_end_of_unquoted", "ab\",c", ',', {{"ab\"", "c"}}},
      {"quoted_then_unquoted_shift",
       "\"a\",bb,\"c\"\"\",dd\nee",
       ',',
       {{"a", "bb", "c\"", "dd"}, {"ee"}}},
      // Five quoted fields put the write cursor 10 bytes behind: later fields move by words.
      {"long_fields_after_quotes",
       "\"a\",\"b\",\"c\",\"d\",\"e\",abcdefghijklmnopq,xy,1234567\n9",
       ',',
       {{"a", "b", "c", "d", "e", "abcdefghijklmnopq", "xy", "1234567"}, {"9"}}},
      {"nul_and_controls", std::string("a\0b,\x01", 5), ',', {{std::string("a\0b", 3), "\x01"}}},
      {"semicolon", "a;b,c\n\"1;2\";3", ';', {{"a", "b,c"}, {"1;2", "3"}}},
      {"tab", "a\tb c\n1\t\"2\t3\"", '\t', {{"a", "b c"}, {"1", "2\t3"}}},
      {"pipe", "a|b\n|", '|', {{"a", "b"}, {"", ""}}},
      {"utf8_text", "nome,cidade\nJoão,Évora\n", ',', {{"nome", "cidade"}, {"João", "Évora"}}},
      {"text_after_closing_quote", "\"x\"y,1\n", ',', {}, MALFORMED},
      {"space_after_closing_quote", "\"x\" ,1\n", ',', {}, MALFORMED},
      {"other_delimiter_after_quote", "\"x\";1\n", ',', {}, MALFORMED},
      {"unterminated_quote", "a,\"b\nc\n", ',', {}, MALFORMED},
      {"lone_opening_quote_at_end", "a,\"", ',', {}, MALFORMED},
  };
  return cases;
}

// Every test of the reader runs in each vector form this processor has.
using ReadCsv = testing::EachVectorForm;
TESSARY_IN_EACH_VECTOR_FORM(ReadCsv);

TEST_P(ReadCsv, FollowsTheReadingRules) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    if (c.error != nullptr) {
      EXPECT_EQ(testing::value_error_of([&] { read(c.text, c.delimiter); }), c.error);
    } else {
      EXPECT_EQ(read(c.text, c.delimiter), c.rows);
    }
  }
}

// The same table through the plain reference reader, so that the two cannot drift apart.
TEST(ReferenceReader, FollowsTheSameRules) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    const reference::ReadOutcome outcome = reference::read(c.text, c.delimiter);
    EXPECT_EQ(outcome.message, c.error != nullptr ? c.error : "");
    if (c.error == nullptr) {
      EXPECT_EQ(outcome.rows, c.rows);
    }
  }
}

// And through a whole inspection of the same bytes, which names the delimiter and also refuses a
// text without a header.
TEST_P(ReadCsv, InspectionReadsTheSameRecords) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    std::string_view name;
    for (const auto& [key, ch] : DELIMITERS)
      if (ch == c.delimiter) name = key;
    const bool headed = !c.rows.empty() && !c.rows[0].empty();
    const std::string expected = c.error != nullptr ? c.error
                                 : headed           ? "(no failure)"
                                                    : "Empty file or missing header.";
    Rows rows;
    EXPECT_EQ(testing::value_error_of([&] {
                rows = inspect_bytes(bytes_of(c.text), "utf-8-sig", name).rows.to_vectors();
              }),
              expected);
    if (expected == "(no failure)") {
      EXPECT_EQ(rows, c.rows);
    }
  }
}

// Text is read 64 bytes at a time from a field's start, all the fields ending in those bytes at
// once; every case of the table, placed at each offset of such a window and with text enough
// after it for windows to reach over it, reads as the reference reader reads it.
TEST_P(ReadCsv, CasesReadAlikeAtEveryOffsetOfTheWindow) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    for (std::size_t offset = 0; offset < 80; ++offset) {
      SCOPED_TRACE(offset);
      std::string text;
      for (std::size_t i = 0; i < offset; ++i)
        text += i + 1 == offset ? '\n' : i % 3 == 2 ? c.delimiter : 'f';
      text += c.text;
      for (std::size_t i = 0; i < 100; ++i)
        text += i % 3 == 2 ? c.delimiter : i % 40 == 39 ? '\n' : 'g';
      const reference::ReadOutcome expected = reference::read(text, c.delimiter);
      if (!expected.message.empty()) {
        EXPECT_EQ(testing::value_error_of([&] { read(text, c.delimiter); }), expected.message);
      } else {
        EXPECT_EQ(read(text, c.delimiter), expected.rows);
      }
    }
  }
}

// A window's kept bytes are packed down to the write cursor, which trails the read cursor by the
// bytes dropped before the window; a form that stores whole groups of 8 writes up to 8 bytes past
// the last one kept, and where the cursors are close, those would land on text not yet read.
// Here the window's last group keeps nothing (its first byte is the window's last end), and the
// record before the window, read by the steps, puts the cursors 0 to 9 bytes apart: the field
// after the window must come out whole at every distance.
TEST_P(ReadCsv, WindowsReadAtEveryDistanceBetweenTheCursors) {
  std::string packed;  // 56 bytes: the window's first seven groups, all kept
  for (std::size_t i = 0; i < 56; ++i) packed += static_cast<char>('a' + i % 26);
  for (std::size_t apart = 0; apart <= 9; ++apart) {
    SCOPED_TRACE(apart);
    std::string text;
    Rows expected;
    if (apart > 0) {  // one field longer than a window, then `apart` bytes dropped
      const std::string first(70, 'h');
      text = first + std::string(apart - 1, ',') + "\n";
      expected.push_back({first});
      expected.back().resize(apart);
    }
    text += packed + ",following,x\r\n";
    expected.push_back({packed, "following", "x"});
    EXPECT_EQ(read(text), expected);
  }
}

// Random texts of the characters the rules name, long enough for many windows: quotes that open
// and close fields, doubled quotes, quotes inside unquoted fields, runs of delimiters and every
// kind of line break, wherever they fall.
TEST_P(ReadCsv, RandomTextsReadAsTheReferenceReadsThem) {
  std::mt19937 random(20261216);
  const std::string alphabet = "ab,,;\"\"\r\n ";
  for (int round = 0; round < 4000; ++round) {
    std::string text(std::uniform_int_distribution<int>(0, 400)(random), ' ');
    const int quote_weight = round % 4;  // from no quotes to many
    for (char& ch : text) {
      ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
      if (ch == '"' && std::uniform_int_distribution<int>(0, 3)(random) >= quote_weight) ch = 'c';
    }
    SCOPED_TRACE(text);
    const reference::ReadOutcome expected = reference::read(text, ',');
    if (!expected.message.empty()) {
      ASSERT_EQ(testing::value_error_of([&] { read(text); }), expected.message);
    } else {
      ASSERT_EQ(read(text), expected.rows);
    }
  }
}

// Field ends are found in blocks of the text, and fields are moved down in words or vectors once
// enough delimiters and quotes lie behind them; fields of every length up to a few blocks, with
// quoted fields and line breaks among them, must come out as the reference reader reads them.
TEST_P(ReadCsv, FieldsEndAnywhereInTheScannedBlocks) {
  for (std::size_t length = 0; length < 140; ++length) {
    SCOPED_TRACE(length);
    std::string text;
    for (std::size_t i = 0; i < 24; ++i) {
      const std::string field(length * (i + 1) % 141, static_cast<char>('a' + i));
      text += i % 5 == 3 ? "\"" + field + "\"" : field;
      text += i % 4 == 3 ? "\r\n" : i % 7 == 6 ? "\n" : ",";
    }
    const reference::ReadOutcome expected = reference::read(text, ',');
    ASSERT_EQ(expected.message, "");
    EXPECT_EQ(read(text), expected.rows);
  }
}

// Field ends are kept modulo 65536 and records of 64 KiB or more in full: records around that
// length, some of their fields quoted (a doubled quote in each quoted one), read as the reference
// reader reads them, under every line break.
TEST_P(ReadCsv, RecordsAround64KiBReadAsTheReferenceReadsThem) {
  const Rows rows = testing::records_around_64_kib();
  for (const char* line_break : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(line_break);
    std::string text;
    std::size_t index = 0;
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) text += ',';
        const bool quoted = index++ % 3 == 1;
        text += quoted ? "\"" + row[c] + "\"\"\"" : row[c];
      }
      text += line_break;
    }
    const reference::ReadOutcome expected = reference::read(text, ',');
    ASSERT_EQ(expected.message, "");
    EXPECT_EQ(read(text), expected.rows);
  }
}

// Text whose fields hold `kept` bytes in all, in records of at most 1,000 bytes, each ended by
// LF, and the records it reads as.
struct Filler {
  std::string text;
  Rows rows;
};
Filler filler(std::size_t kept) {
  Filler f;
  for (std::size_t left = kept; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 1000);
    f.rows.push_back({std::string(n, 'f')});
    f.text += f.rows.back()[0] + "\n";
    left -= n;
  }
  return f;
}

// Every case of the table after records whose text ends just short of, at and just after
// 64 KiB, so that the case's field ends wrap around 65536 wherever they may, read as alone.
TEST_P(ReadCsv, CasesReadAlikeWhereFieldEndsWrapAround) {
  for (std::size_t before = 65536 - 70; before <= 65536 + 3; ++before) {
    SCOPED_TRACE(before);
    const Filler f = filler(before);
    for (const ReadCase& c : read_cases()) {
      SCOPED_TRACE(c.name);
      if (c.error != nullptr) {
        EXPECT_EQ(testing::value_error_of([&] { read(f.text + c.text, c.delimiter); }), c.error);
      } else {
        Rows expected = f.rows;
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(read(f.text + c.text, c.delimiter), expected);
      }
    }
  }
}

// Random texts as above, after records that bring the field ends close to 65536.
TEST_P(ReadCsv, RandomTextsReadAlikeWhereFieldEndsWrapAround) {
  std::mt19937 random(20261217);
  const std::string alphabet = "ab,,;\"\"\r\n ";
  for (int round = 0; round < 600; ++round) {
    const Filler f = filler(65536 - std::uniform_int_distribution<std::size_t>(0, 300)(random));
    std::string text(std::uniform_int_distribution<int>(0, 400)(random), ' ');
    for (char& ch : text)
      ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    SCOPED_TRACE(text);
    const reference::ReadOutcome expected = reference::read(text, ',');
    if (!expected.message.empty()) {
      ASSERT_EQ(testing::value_error_of([&] { read(f.text + text); }), expected.message);
    } else {
      Rows rows = f.rows;
      rows.insert(rows.end(), expected.rows.begin(), expected.rows.end());
      ASSERT_EQ(read(f.text + text), rows);
    }
  }
}

TEST_P(ReadCsv, FieldLimitCountsCodePointsAfterQuotesAreRemoved) {
  const std::string at_limit(131072, 'x');
  EXPECT_EQ(read(at_limit)[0][0].size(), 131072u);
  // Quotes and a doubled quote do not count; the merged quote does.
  EXPECT_EQ(read("\"" + std::string(131071, 'x') + "\"\"\"")[0][0].size(), 131072u);
  // 131,072 two-byte characters are within the limit, whatever their byte length.
  std::string accented;
  for (int i = 0; i < 131072; ++i) accented += "é";
  EXPECT_EQ(read(accented + ",a")[0].size(), 2u);

  for (const std::string& over : {at_limit + "x", accented + "é", "\"" + at_limit + "\"\"\""}) {
    EXPECT_EQ(testing::value_error_of([&] { read("h\n" + over + ",1\n"); }), MALFORMED);
  }
}

TEST_P(ReadCsv, ColumnLimitIsCheckedPerRecord) {
  std::string fields_256 = "a";
  for (int i = 1; i < 256; ++i) fields_256 += ",a";
  EXPECT_EQ(read(fields_256 + "\n" + fields_256)[1].size(), 256u);
  EXPECT_EQ(testing::value_error_of([&] { read(fields_256 + "\n" + fields_256 + ",a\n"); }),
            "Prototype limit: 256 columns.");
}

std::string records_text(std::size_t data_records, const std::string& tail = "") {
  std::string text = "id\r\n";
  for (std::size_t i = 0; i < data_records; ++i) text += "1\r\n";
  return text + tail;
}

TEST_P(ReadCsv, RecordLimitCountsDataRecordsAndBlankLines) {
  EXPECT_EQ(read_csv(bytes_of(records_text(100000)), ',').size(), 100001u);
  for (const std::string& over : {records_text(100001), records_text(100000, "\r\n")}) {
    EXPECT_EQ(testing::value_error_of([&] { read_csv(bytes_of(over), ','); }),
              "Prototype limit: 100 000 data records.");
  }
}

TEST_P(ReadCsv, FirstFailingRecordDecidesAndViolationsComeFirst) {
  std::string wide = "a";
  for (int i = 0; i < 300; ++i) wide += ",a";
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      // The violation in the too-wide record is found while the record is read.
      {"violation_before_columns", "h\n" + wide + ",\"x\"y\n", MALFORMED},
      {"columns_before_later_violation", "h\n" + wide + "\n\"x\"y\n",
       "Prototype limit: 256 columns."},
      {"violation_before_record_limit", records_text(100000, "\"x\"y\r\n"), MALFORMED},
      {"record_limit_before_columns", records_text(100000, wide + "\r\n"),
       "Prototype limit: 100 000 data records."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::value_error_of([&] { read_csv(bytes_of(c.text), ','); }), c.error);
  }
}

}  // namespace
}  // namespace tessary
