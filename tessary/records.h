// Records: every record of a file as UTF-8 text fields, stored compactly.
//
// All field texts sit back to back in one buffer; `field_bounds` holds the offset where each field
// starts plus one final end offset, and `record_bounds` the index of each record's first field plus
// one final end index. A record with no fields (a blank line) has two equal record bounds.
// The storage is shared and immutable, so copies are cheap; an export's copy of the records that
// rewrites some fields keeps only those fields apart and shares every other one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/internal/buffer.h"

namespace tessary {

// Texts that replace some fields, ascending by field index, stored compactly: the field indexes,
// and the texts back to back with their bounds (a few bytes per replacement, not a string each).
class FieldReplacements {
 public:
  FieldReplacements() : FieldReplacements(0, 0) {}
  // Room for at most `count` replacements whose texts add up to at most `text_bytes` bytes.
  FieldReplacements(std::size_t count, std::size_t text_bytes);
  // Builds them from pairs (small inputs, tests).
  static FieldReplacements from(const std::vector<std::pair<std::uint32_t, std::string>>& pairs);

  // Appends the replacement of field `index`, above every index before, within the room.
  void add(std::uint32_t index, std::string_view text);

  std::size_t size() const { return indexes_.size(); }
  bool empty() const { return size() == 0; }
  std::uint32_t index(std::size_t i) const { return indexes_[i]; }
  std::string_view text(std::size_t i) const {
    return {text_.data() + bounds_[i], bounds_[i + 1] - bounds_[i]};
  }
  std::size_t text_bytes() const { return text_.size(); }
  // The position of the replacement of field `index`, or size() when it has none.
  std::size_t find(std::uint32_t index) const;

 private:
  Offsets indexes_;
  Offsets bounds_;  // size() + 1 entries, the first 0
  Bytes text_;
};

struct RecordsStorage {
  Bytes text;
  Offsets field_bounds;   // fields + 1 entries, the first 0
  Offsets record_bounds;  // records + 1 entries, the first 0
};

class Records {
 public:
  class Record;

  Records();
  explicit Records(RecordsStorage&& storage);
  // Builds records from plain strings (small inputs, tests).
  static Records from(const std::vector<std::vector<std::string>>& rows);

  std::size_t size() const { return storage_->record_bounds.size() - 1; }
  bool empty() const { return size() == 0; }
  Record operator[](std::size_t record) const;

  // Field `index` counted over all records (record_bounds gives each record's first index).
  std::string_view field(std::size_t index) const;
  std::size_t first_field(std::size_t record) const { return storage_->record_bounds[record]; }
  std::size_t field_count(std::size_t record) const {
    return storage_->record_bounds[record + 1] - storage_->record_bounds[record];
  }
  std::size_t total_fields() const { return storage_->field_bounds.size() - 1; }

  // The same records with some fields replaced. Writers walk replacements() in field order
  // alongside the records, so that each replaced field costs one comparison.
  Records with_replacements(FieldReplacements replacements) const;
  bool has_replacements() const { return !replacements_->empty(); }
  const FieldReplacements& replacements() const { return *replacements_; }

  // Raw access for whole-record work over the original texts: the record's fields are the
  // contiguous bytes `record_text(r)`, split at `field_bounds(r)` (field count + 1 offsets into
  // the shared text). Replacements are not seen here.
  std::string_view record_text(std::size_t record) const;
  std::span<const std::uint32_t> field_bounds(std::size_t record) const;

  std::vector<std::vector<std::string>> to_vectors() const;
  friend bool operator==(const Records& a, const Records& b);

 private:
  std::shared_ptr<const RecordsStorage> storage_;
  std::shared_ptr<const FieldReplacements> replacements_;
};

// A view of one record: its fields in order.
class Records::Record {
 public:
  Record(const Records& records, std::size_t first, std::size_t count)
      : records_(&records), first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t column) const { return records_->field(first_ + column); }

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Records* records, std::size_t index) : records_(records), index_(index) {}
    std::string_view operator*() const { return records_->field(index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      auto old = *this;
      ++index_;
      return old;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const Records* records_ = nullptr;
    std::size_t index_ = 0;
  };
  iterator begin() const { return {records_, first_}; }
  iterator end() const { return {records_, first_ + count_}; }

 private:
  const Records* records_;
  std::size_t first_;
  std::size_t count_;
};

inline Records::Record Records::operator[](std::size_t record) const {
  return Record(*this, first_field(record), field_count(record));
}

}  // namespace tessary
