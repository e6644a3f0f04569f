#include "gui/shown_issues.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A field has at most four issues and a record two of its own, so a check over at most this many
// fields in at most this many records finds at most 600: never as many as the cap.
constexpr std::size_t FIELDS_PER_CHECK = 100;
static_assert(FIELDS_PER_CHECK * (4 + 2) < MAX_ISSUES);
constexpr std::uint64_t SEED = 1;  // the issues found never depend on it

std::vector<std::string> fields_of(const Records& rows, std::size_t record, std::size_t first,
                                   std::size_t count) {
  std::vector<std::string> fields;
  fields.reserve(count);
  for (std::size_t c = first; c < first + count; ++c) fields.emplace_back(rows[record][c]);
  return fields;
}

// The issues of each record as a whole (column_count, duplicate_record), from a copy of the
// records in which every distinct value is a plain token: equal values stay equal and the field
// counts stay, while no field test can find anything.
void add_record_issues(const Records& rows, std::size_t last,
                       std::vector<std::vector<Issue>>& out) {
  std::unordered_map<std::string_view, std::size_t> tokens;
  Rows copy(last + 1);
  for (std::size_t r = 0; r <= last; ++r)
    for (std::string_view field : rows[r])
      copy[r].push_back("t" +
                        std::to_string(tokens.try_emplace(field, tokens.size()).first->second));
  for (const Issue& issue : check_records(Records::from(copy), SEED).issues)
    if (issue.record >= 2 && issue.column == 0) out[issue.record - 1].push_back(issue);
}

// The field issues of the header, piece by piece: each piece is checked as a header of its own,
// whose issues as a whole are not the header's.
void add_heading_issues(const Records& rows, std::vector<std::vector<Issue>>& out) {
  const std::size_t count = rows.field_count(0);
  for (std::size_t first = 0; first < count; first += FIELDS_PER_CHECK) {
    const std::size_t n = std::min(FIELDS_PER_CHECK, count - first);
    for (Issue issue : check_records(Records::from({fields_of(rows, 0, first, n)}), SEED).issues) {
      if (issue.column == 0) continue;
      issue.column += static_cast<std::uint32_t>(first);
      out[0].push_back(std::move(issue));
    }
  }
}

// The field issues of data records 2 to 1 + `last`: pieces of records checked as data records
// under a header of one field, whose own issues as a whole (their field counts, their repeats)
// are not the records'.
void add_field_issues(const Records& rows, std::size_t last, std::vector<std::vector<Issue>>& out) {
  struct Piece {
    std::size_t record;
    std::size_t first;
  };
  Rows batch{{"h"}};
  std::vector<Piece> pieces;
  std::size_t fields = 0;
  auto check = [&] {
    for (Issue issue : check_records(Records::from(batch), SEED).issues) {
      if (issue.record < 2 || issue.column == 0) continue;
      const Piece& piece = pieces[issue.record - 2];
      issue.record = static_cast<std::uint32_t>(piece.record + 1);
      issue.column += static_cast<std::uint32_t>(piece.first);
      out[piece.record].push_back(std::move(issue));
    }
    batch.resize(1);
    pieces.clear();
    fields = 0;
  };
  for (std::size_t r = 1; r <= last; ++r) {
    const std::size_t count = rows.field_count(r);
    for (std::size_t first = 0; first < count; first += FIELDS_PER_CHECK) {
      const std::size_t n = std::min(FIELDS_PER_CHECK, count - first);
      if (fields + n > FIELDS_PER_CHECK || pieces.size() == FIELDS_PER_CHECK) check();
      batch.push_back(fields_of(rows, r, first, n));
      pieces.push_back({r, first});
      fields += n;
    }
  }
  if (!pieces.empty()) check();
}

}  // namespace

std::vector<Issue> shown_issues(const Table& table, std::size_t records) {
  const Records& rows = table.rows;
  const std::size_t last = std::min(rows.size() - 1, records);
  // The issues of record r + 1 in out[r].
  std::vector<std::vector<Issue>> out(last + 1);
  // The header's issues as a whole come first of all, so the table always keeps them.
  for (const Issue& issue : table.issues)
    if (issue.record == 1 && issue.column == 0) out[0].push_back(issue);
  add_heading_issues(rows, out);
  add_record_issues(rows, last, out);
  add_field_issues(rows, last, out);
  std::vector<Issue> all;
  for (std::vector<Issue>& issues : out)
    all.insert(all.end(), std::make_move_iterator(issues.begin()),
               std::make_move_iterator(issues.end()));
  return all;
}

std::vector<std::size_t> headings_concerned(const Records& rows, std::string_view code) {
  std::vector<std::size_t> concerned;
  const Records::Record header = rows[0];
  if (code == "empty_header") {
    for (std::size_t c = 0; c < header.size(); ++c)
      if (trim_whitespace(header[c]).empty()) concerned.push_back(c);
  } else if (code == "duplicate_header") {
    std::map<std::string, std::vector<std::size_t>> names;
    for (std::size_t c = 0; c < header.size(); ++c)
      names[case_fold(trim_whitespace(header[c]))].push_back(c);
    for (const auto& [name, columns] : names)
      if (columns.size() > 1) concerned.insert(concerned.end(), columns.begin(), columns.end());
    std::sort(concerned.begin(), concerned.end());
  }
  return concerned;
}

}  // namespace tessary
