#include "tessary/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/long_records.h"
#include "tessary/csv_reader.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The records the reader makes of `rows` written as CSV (none of their fields needs quotes).
Records read_rows(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "," : "") + row[c];
    text += "\r\n";
  }
  Bytes bytes(text.size());
  bytes.append(text);
  return read_csv(std::move(bytes), ',');
}

// Every way of looking at the records gives the fields of `rows`: records, fields by index,
// each record's text and its boundaries, both forms of them.
void expect_records(const Records& records, const Rows& rows) {
  ASSERT_EQ(records.size(), rows.size());
  EXPECT_EQ(records.to_vectors(), rows);
  EXPECT_TRUE(records == Records::from(rows));
  std::size_t index = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    const FieldBounds bounds = records.field_bounds(r);
    ASSERT_EQ(bounds.size(), rows[r].size() + 1);
    ASSERT_EQ(records.field_count(r), rows[r].size());
    EXPECT_EQ(records.first_field(r), index);
    std::string text;
    std::vector<std::uint32_t> expected = {0};
    for (const std::string& field : rows[r]) {
      EXPECT_EQ(records.field(index++), field);
      text += field;
      expected.push_back(static_cast<std::uint32_t>(text.size()));
    }
    EXPECT_EQ(records.record_text(r), text);
    std::vector<std::uint32_t> got, visited;
    for (std::size_t i = 0; i < bounds.size(); ++i) got.push_back(bounds[i]);
    bounds.visit([&](auto form) {
      for (std::size_t i = 0; i < bounds.size(); ++i) visited.push_back(form[i]);
    });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(visited, expected);
  }
  EXPECT_EQ(records.total_fields(), index);
}

TEST(Records, RecordsAround64KiBKeepTheirBoundaries) {
  const Rows rows = testing::records_around_64_kib();
  expect_records(Records::from(rows), rows);
  expect_records(read_rows(rows), rows);
}

// Short records after text of every length near 64 KiB, in records of their own (one long one,
// or records of at most 1,000 bytes), so that their field ends wrap around 65536 at their start,
// inside them and at their end.
TEST(Records, FieldEndsWrapAnywhereInARecord) {
  for (std::size_t before = 65536 - 40; before <= 65536 + 8; ++before) {
    SCOPED_TRACE(before);
    for (const bool one_record : {true, false}) {
      Rows rows;
      for (std::size_t left = before; left > 0;) {
        const std::size_t n = one_record ? left : std::min<std::size_t>(left, 1000);
        rows.push_back({std::string(n, 'w')});
        left -= n;
      }
      const Rows after = {{"ab", "", "cde", "f"},
                          {"", ""},
                          {},
                          {std::string(30, 'g'), "h"},
                          {"i", std::string(20, 'j'), ""}};
      rows.insert(rows.end(), after.begin(), after.end());
      expect_records(Records::from(rows), rows);
      expect_records(read_rows(rows), rows);
    }
  }
}

// Replacements are seen through the records' views, also in a record of 64 KiB or more.
TEST(Records, ReplacementsInLongRecords) {
  const Rows rows = {{"a", "b"}, {std::string(70000, 'x'), "y", std::string(70000, 'z')}, {"c"}};
  const Records records = Records::from(rows).with_replacements(
      FieldReplacements::from({{2, "first"}, {4, "third"}, {5, "last"}}));
  EXPECT_EQ(records.to_vectors(), (Rows{{"a", "b"}, {"first", "y", "third"}, {"last"}}));
  EXPECT_EQ(records.field(3), "y");
  EXPECT_EQ(records.record_text(1), rows[1][0] + rows[1][1] + rows[1][2]);
}

}  // namespace
}  // namespace tessary
