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

  // The same records with some fields replaced: `replacements` pairs field indexes (ascending,
  // each once) with their new texts.
  Records with_replacements(std::vector<std::pair<std::uint32_t, std::string>> replacements) const;
  bool has_replacements() const { return !replacements_.empty(); }
  const std::vector<std::pair<std::uint32_t, std::string>>& replacements() const {
    return replacements_;
  }

  // Raw access for whole-record work over the original texts: the record's fields are the
  // contiguous bytes `record_text(r)`, split at `field_bounds(r)` (field count + 1 offsets into
  // the shared text). Replacements are not seen here.
  std::string_view record_text(std::size_t record) const;
  std::span<const std::uint32_t> field_bounds(std::size_t record) const;

  std::vector<std::vector<std::string>> to_vectors() const;
  friend bool operator==(const Records& a, const Records& b);

 private:
  std::shared_ptr<const RecordsStorage> storage_;
  std::vector<std::pair<std::uint32_t, std::string>> replacements_;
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
