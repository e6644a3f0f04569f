/*
 * Builds the shared, immutable storage behind Records and answers lookups over it. The constructor
 * taking a RecordsStorage keeps its arrays and adds, for each listed long record, its field
 * boundaries in full, which field_bounds reaches through long_bounds. Records::from lays plain
 * strings out in that same storage. Copies share the storage, and with_replacements pairs it with
 * a new FieldReplacements list that Record::operator[] searches before the original text.
 */
#include "tessary/records.h"

#include <algorithm>

namespace tessary {

namespace {

// Zero records: each offset array holds only its leading 0, so size() and total_fields() give 0.
RecordsStorage no_records() {
  RecordsStorage storage{Bytes(1), ShortOffsets(1), Offsets(1), Offsets(1), {}, {}};
  storage.field_ends.push_back(0);
  storage.record_fields.push_back(0);
  storage.record_starts.push_back(0);
  return storage;
}

// One empty list shared by every Records without replacements, so replacements_ is never null.
const std::shared_ptr<const FieldReplacements>& no_replacements() {
  static const auto none = std::make_shared<const FieldReplacements>();
  return none;
}

}  // namespace

// bounds_ gets count + 1 entries of room: the leading 0 pushed here plus one bound per add.
FieldReplacements::FieldReplacements(std::size_t count, std::size_t text_bytes)
    : indexes_(count), bounds_(count + 1), text_(text_bytes) {
  bounds_.push_back(0);
}

// The pairs must already ascend by index, as find's binary search needs; nothing here sorts them.
FieldReplacements FieldReplacements::from(
    const std::vector<std::pair<std::uint32_t, std::string>>& pairs) {
  std::size_t bytes = 0;
  for (const auto& pair : pairs) bytes += pair.second.size();
  FieldReplacements replacements(pairs.size(), bytes);
  for (const auto& [index, text] : pairs) replacements.add(index, text);
  return replacements;
}

// Each bound is the text's end, so adding "ab" then "xyz" gives bounds 0, 2, 5, and text(1) spans
// 2 to 5.
void FieldReplacements::add(std::uint32_t index, std::string_view text) {
  indexes_.push_back(index);
  text_.append(text);
  bounds_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// With indexes 3, 8 and 12, find(8) gives 1, and find(9) gives 3, the size.
std::size_t FieldReplacements::find(std::uint32_t index) const {
  const std::uint32_t* begin = indexes_.data();
  const std::uint32_t* end = begin + size();
  const std::uint32_t* at = std::lower_bound(begin, end, index);
  return at != end && *at == index ? static_cast<std::size_t>(at - begin) : size();
}

Records::Records() : Records(no_records()) {}

Records::Records(RecordsStorage&& storage) : replacements_(no_replacements()) {
  auto built = std::make_shared<Storage>();
  static_cast<RecordsStorage&>(*built) = std::move(storage);
  // Each long record's boundaries in full: its field ends give every length modulo 65536, and
  // the list of long fields the lengths of 64 KiB or more.
  const std::uint16_t* ends = built->field_ends.data();
  // The cursor only moves forward, as both long_records and long_fields ascend.
  auto long_field = built->long_fields.begin();
  for (const std::uint32_t r : built->long_records) {
    // Each long record gets field count + 1 full bounds, starting at 0, in long_bounds.
    built->long_bounds_at.push_back(static_cast<std::uint32_t>(built->long_bounds.size()));
    std::uint32_t bound = 0;
    built->long_bounds.push_back(bound);
    for (std::size_t i = built->record_fields[r]; i < built->record_fields[r + 1]; ++i) {
      while (long_field != built->long_fields.end() && long_field->index < i) ++long_field;
      const bool long_one = long_field != built->long_fields.end() && long_field->index == i;
      // The 16-bit difference wraps back to the true length: ends 65530 then 4 give 10. A field of
      // 70000 bytes would give 4464, so its listed length is used instead.
      bound += long_one ? long_field->length : static_cast<std::uint16_t>(ends[i + 1] - ends[i]);
      built->long_bounds.push_back(bound);
    }
  }
  storage_ = std::move(built);
}

// Counts fields and bytes first, so every array gets its whole room before filling.
Records Records::from(const std::vector<std::vector<std::string>>& rows) {
  std::size_t bytes = 0;
  std::size_t fields = 0;
  for (const auto& row : rows) {
    fields += row.size();
    for (const auto& field : row) bytes += field.size();
  }
  RecordsStorage storage{Bytes(bytes),
                         ShortOffsets(fields + 1),
                         Offsets(rows.size() + 1),
                         Offsets(rows.size() + 1),
                         {},
                         {}};
  storage.field_ends.push_back(0);
  storage.record_fields.push_back(0);
  storage.record_starts.push_back(0);
  for (const auto& row : rows) {
    for (const auto& field : row) {
      // The index is field_ends.size() - 1 before the push, the position this field is about to
      // take.
      if (field.size() > 0xFFFF)
        storage.long_fields.push_back({static_cast<std::uint32_t>(storage.field_ends.size() - 1),
                                       static_cast<std::uint32_t>(field.size())});
      storage.text.append(field);
      // Kept modulo 65536 by the cast.
      storage.field_ends.push_back(static_cast<std::uint16_t>(storage.text.size()));
    }
    // Same test as field_bounds (more than 65535 bytes), so each record it sends to long_bounds is
    // listed here.
    if (storage.text.size() - storage.record_starts.back() > 0xFFFF)
      storage.long_records.push_back(static_cast<std::uint32_t>(storage.record_fields.size() - 1));
    storage.record_fields.push_back(static_cast<std::uint32_t>(storage.field_ends.size() - 1));
    storage.record_starts.push_back(static_cast<std::uint32_t>(storage.text.size()));
  }
  return Records(std::move(storage));
}

// Record firsts 0, 3, 3, 5 for records of 3, 0 and 2 fields: for index 4, upper_bound passes both
// 3s, and the step back lands on record 2, column 1, skipping the blank record.
std::string_view Records::field(std::size_t index) const {
  const std::uint32_t* firsts = storage_->record_fields.data();
  const std::uint32_t* at =
      std::upper_bound(firsts, firsts + size(), static_cast<std::uint32_t>(index)) - 1;
  return (*this)[static_cast<std::size_t>(at - firsts)][index - *at];
}

// The record must be listed in long_records; its position there indexes long_bounds_at.
const std::uint32_t* Records::long_bounds(std::size_t record) const {
  const auto& records = storage_->long_records;
  const auto at = std::lower_bound(records.begin(), records.end(), record) - records.begin();
  return storage_->long_bounds.data() + storage_->long_bounds_at[static_cast<std::size_t>(at)];
}

// Any replacements this Records has are dropped for the new list; the storage is shared, not
// copied.
Records Records::with_replacements(FieldReplacements replacements) const {
  Records copy;
  copy.storage_ = storage_;
  copy.replacements_ = std::make_shared<const FieldReplacements>(std::move(replacements));
  return copy;
}

// Reads through Record::operator[], so replaced texts appear.
std::vector<std::vector<std::string>> Records::to_vectors() const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size());
  for (std::size_t r = 0; r < size(); ++r) {
    auto& row = rows.emplace_back();
    for (std::string_view field : (*this)[r]) row.emplace_back(field);
  }
  return rows;
}

// Compares texts as seen through replacements; a blank record and one of a single empty field
// differ in size.
bool operator==(const Records& a, const Records& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    const Records::Record x = a[r];
    const Records::Record y = b[r];
    if (x.size() != y.size()) return false;
    for (std::size_t c = 0; c < x.size(); ++c)
      if (x[c] != y[c]) return false;
  }
  return true;
}

}  // namespace tessary
