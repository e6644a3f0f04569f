#include "tessary/internal/record_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tessary/checks.h"
#include "tessary/records.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr std::uint64_t SEED = 42;

std::uint64_t hash_of(const Records& rows, std::size_t r, const HashKey& key) {
  return digest_record(rows.record_text(r), rows.field_bounds(r), key).hash;
}

// Data records of one field whose hashes under SEED agree in their low `bits` bits, so that in
// any table of up to 2^bits slots they all start on the same slot: the set an attacker who knew
// the seed would craft. Found by trying candidates in turn. The header comes first.
Rows colliding_rows(std::size_t count, int bits) {
  const HashKey key(SEED);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  Rows rows = {{"id"}};
  for (std::uint64_t candidate = 0; rows.size() <= count; ++candidate) {
    std::string text = std::to_string(candidate);
    text += 'k';
    const std::uint16_t ends[2] = {0, static_cast<std::uint16_t>(text.size())};
    if ((digest_record(text, FieldBounds(ends, nullptr, 2), key).hash & mask) == 0)
      rows.push_back({std::move(text)});
  }
  return rows;
}

// Puts every data record of `rows` through a set (with `hash` for each) and returns the probes
// per record; each answer must agree with a plain set of the records' texts.
double probes_per_record(const Rows& plain, const std::function<std::uint64_t(std::size_t)>& hash) {
  const Records rows = Records::from(plain);
  RecordSet set(rows, rows.size() - 1);
  std::set<std::vector<std::string>> reference;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const bool seen = !reference.insert(plain[r]).second;
    EXPECT_EQ(set.seen_before(r, hash(r)), seen) << "record " << r + 1;
  }
  return static_cast<double>(set.probes()) / static_cast<double>(rows.size() - 1);
}

// With MAX_PROBES slots and then a balanced tree, no record costs more than this.
double bound_per_record(std::size_t records) {
  return RecordSet::MAX_PROBES + 2.0 * std::bit_width(records) + 2;
}

TEST(RecordSet, CostPerRecordStaysFlatOnRecordsCraftedToCollide) {
  const HashKey key(SEED);
  const Rows many = colliding_rows(2000, 12);
  const Rows few(many.begin(), many.begin() + 501);
  auto seeded = [&](const Rows& plain) {
    const Records rows = Records::from(plain);
    return [rows, &key](std::size_t r) { return hash_of(rows, r, key); };
  };
  const double few_cost = probes_per_record(few, seeded(few));
  const double many_cost = probes_per_record(many, seeded(many));
  EXPECT_LE(few_cost, bound_per_record(few.size()));
  EXPECT_LE(many_cost, bound_per_record(many.size()));
  // Four times the records, about the same work for each.
  EXPECT_LE(many_cost, 1.5 * few_cost + 2);
}

TEST(RecordSet, EqualHashesForEveryRecordStillCostLittleAndFindEveryDuplicate) {
  Rows plain = {{"a", "b"}};
  for (int i = 0; i < 3000; ++i) plain.push_back({std::to_string(i % 1000), std::to_string(i % 7)});
  plain.push_back({});
  plain.push_back({});
  plain.push_back({"", ""});
  const double cost = probes_per_record(plain, [](std::size_t) { return std::uint64_t{12345}; });
  EXPECT_LE(cost, bound_per_record(plain.size()));
}

TEST(RecordSet, FindsDuplicatesAmongOrdinaryRecords) {
  Rows plain = {{"h"}};
  for (int i = 0; i < 5000; ++i) plain.push_back({std::to_string(i * 7919 % 3001), "x"});
  const Records rows = Records::from(plain);
  const HashKey key(random_seed());
  const double cost =
      probes_per_record(plain, [&](std::size_t r) { return hash_of(rows, r, key); });
  EXPECT_LT(cost, 3);  // almost every record lands on a free slot or its twin at once
}

TEST(RecordSet, HashTellsApartRecordsSplitDifferently) {
  const Records rows = Records::from({{"ab", "c"}, {"a", "bc"}, {"abc"}, {"ab", "c"}});
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, SEED, random_seed()}) {
    const HashKey key(seed);
    EXPECT_NE(hash_of(rows, 0, key), hash_of(rows, 1, key));
    EXPECT_NE(hash_of(rows, 0, key), hash_of(rows, 2, key));
    EXPECT_EQ(hash_of(rows, 0, key), hash_of(rows, 3, key));
  }
  // Twenty one-letter fields against the same bytes with one boundary moved, wherever it is.
  std::vector<std::string> letters;
  for (char c = 'a'; c < 'a' + 20; ++c) letters.emplace_back(1, c);
  for (std::size_t moved = 1; moved < letters.size(); ++moved) {
    SCOPED_TRACE(moved);
    std::vector<std::string> other = letters;
    other[moved - 1] += other[moved];
    other[moved].clear();
    const Records split = Records::from({letters, other});
    EXPECT_NE(hash_of(split, 0, HashKey(SEED)), hash_of(split, 1, HashKey(SEED)));
  }
}

TEST(RecordSet, SeedsDifferFromRunToRunButTheIssuesDoNot) {
  EXPECT_NE(random_seed(), random_seed());
  Rows plain = {{"a", "b"}};
  for (int i = 0; i < 200; ++i) plain.push_back({std::to_string(i % 60), i % 3 ? "x" : ""});
  plain.push_back({});
  plain.push_back({});
  const Records rows = Records::from(plain);
  const IssueLog expected = check_records(rows, SEED);
  EXPECT_EQ(expected.counts["warning"], 200 - 60 + 1);
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, random_seed()})
    EXPECT_EQ(check_records(rows, seed).issues, expected.issues) << "seed " << seed;
  EXPECT_EQ(check_records(rows).issues, expected.issues);
}

}  // namespace
}  // namespace tessary
