// Records: every record of a file as UTF-8 text fields, stored compactly.
//
// All field texts sit back to back in one buffer. Each record has the offset where its text
// starts and the index of its first field (one final entry each closes the last record); a
// record with no fields (a blank line) has two equal entries. Each field's end is kept in 16
// bits, modulo 65536: a record's field boundaries are its fields' ends less the end before its
// first field, exact for every record of less than 64 KiB of text. The rare longer record also
// has its boundaries in full. Against one 32-bit offset per field this halves the memory of a
// file of many short fields, most of it fresh pages the system must clear.
// The storage is shared and immutable, so copies are cheap; an export's copy of the records that
// rewrites some fields keeps only those fields apart and shares every other one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A field of 64 KiB or more, whose length its 16-bit end does not tell.
struct LongField {
  std::uint32_t index;  // counted over all records
  std::uint32_t length;
};

struct RecordsStorage {
  Bytes text;
  ShortOffsets field_ends;  // fields + 1 entries, the first 0: each field's end, modulo 65536
  Offsets record_fields;    // records + 1 entries, the first 0: each record's first field
  Offsets record_starts;    // records + 1 entries, the first 0: where each record's text starts
  std::vector<LongField> long_fields;       // ascending by index
  std::vector<std::uint32_t> long_records;  // ascending: the records of 64 KiB of text or more
};

// Boundary i of a record of less than 64 KiB of text: its field ends, relative to the first.
struct ShortBounds {
  const std::uint16_t* ends;
  std::uint16_t origin;
  std::uint32_t operator[](std::size_t i) const {
    return static_cast<std::uint16_t>(ends[i] - origin);
  }
};

// The boundaries of one record's fields within its text: field count + 1 offsets, the first 0.
class FieldBounds {
 public:
  FieldBounds() = default;
  FieldBounds(const std::uint16_t* ends, const std::uint32_t* full, std::size_t size)
      : ends_(ends), full_(full), size_(size) {}

  std::size_t size() const { return size_; }
  std::uint32_t operator[](std::size_t i) const {
    if (full_ != nullptr) [[unlikely]]
      return full_[i];
    return static_cast<std::uint16_t>(ends_[i] - ends_[0]);
  }
  // The record's field ends modulo 65536, whatever its length: `size()` entries.
  const std::uint16_t* ends() const { return ends_; }
  // Calls `use` with the boundaries as ShortBounds, or as a pointer to them in full for a record
  // of 64 KiB or more: a loop over the fields is written once and made for each.
  template <class Use>
  decltype(auto) visit(Use&& use) const {
    if (full_ != nullptr) [[unlikely]]
      return use(full_);
    return use(ShortBounds{ends_, ends_[0]});
  }

 private:
  const std::uint16_t* ends_ = nullptr;
  const std::uint32_t* full_ = nullptr;  // null for a record of less than 64 KiB
  std::size_t size_ = 0;
};

class Records {
 public:
  class Record;

  Records();
  explicit Records(RecordsStorage&& storage);
  // Builds records from plain strings (small inputs, tests).
  static Records from(const std::vector<std::vector<std::string>>& rows);

  std::size_t size() const { return storage_->record_fields.size() - 1; }
  bool empty() const { return size() == 0; }
  Record operator[](std::size_t record) const;

  // Field `index` counted over all records (first_field gives each record's first index); it
  // finds its record by a binary search, where a Record is asked directly.
  std::string_view field(std::size_t index) const;
  std::size_t first_field(std::size_t record) const { return storage_->record_fields[record]; }
  std::size_t field_count(std::size_t record) const {
    return storage_->record_fields[record + 1] - storage_->record_fields[record];
  }
  std::size_t total_fields() const { return storage_->field_ends.size() - 1; }

  // The same records with some fields replaced. Writers walk replacements() in field order
  // alongside the records, so that each replaced field costs one comparison.
  Records with_replacements(FieldReplacements replacements) const;
  bool has_replacements() const { return !replacements_->empty(); }
  const FieldReplacements& replacements() const { return *replacements_; }

  // Raw access for whole-record work over the original texts: the record's fields are the
  // contiguous bytes `record_text(r)`, split at `field_bounds(r)`. Replacements are not seen here.
  std::string_view record_text(std::size_t record) const {
    const auto& starts = storage_->record_starts;
    return {storage_->text.data() + starts[record], starts[record + 1] - starts[record]};
  }
  FieldBounds field_bounds(std::size_t record) const {
    const std::uint32_t* full = nullptr;
    const auto& starts = storage_->record_starts;
    if (starts[record + 1] - starts[record] > 0xFFFF) [[unlikely]]
      full = long_bounds(record);
    return {storage_->field_ends.data() + first_field(record), full, field_count(record) + 1};
  }

  std::vector<std::vector<std::string>> to_vectors() const;
  friend bool operator==(const Records& a, const Records& b);

 private:
  // The full boundaries of a record of 64 KiB or more.
  const std::uint32_t* long_bounds(std::size_t record) const;

  struct Storage : RecordsStorage {
    std::vector<std::uint32_t> long_bounds;     // every long record's, one after another
    std::vector<std::uint32_t> long_bounds_at;  // where each long record's begin there
  };
  std::shared_ptr<const Storage> storage_;
  std::shared_ptr<const FieldReplacements> replacements_;
};

// A view of one record: its fields in order.
class Records::Record {
 public:
  Record(const Records& records, std::size_t record)
      : records_(&records),
        text_(records.record_text(record).data()),
        bounds_(records.field_bounds(record)),
        first_(records.first_field(record)) {}
  std::size_t size() const { return bounds_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t column) const {
    if (records_->has_replacements()) [[unlikely]] {
      const auto& replaced = records_->replacements();
      const std::size_t at = replaced.find(static_cast<std::uint32_t>(first_ + column));
      if (at != replaced.size()) return replaced.text(at);
    }
    const std::uint32_t begin = bounds_[column];
    return {text_ + begin, bounds_[column + 1] - begin};
  }

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Record* record, std::size_t column) : record_(record), column_(column) {}
    std::string_view operator*() const { return (*record_)[column_]; }
    iterator& operator++() {
      ++column_;
      return *this;
    }
    iterator operator++(int) {
      auto old = *this;
      ++column_;
      return old;
    }
    bool operator==(const iterator& other) const { return column_ == other.column_; }

   private:
    const Record* record_ = nullptr;
    std::size_t column_ = 0;
  };
  // Iterators refer to this view: it must outlive them.
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  const Records* records_;
  const char* text_;
  FieldBounds bounds_;
  std::size_t first_;
};

inline Records::Record Records::operator[](std::size_t record) const {
  return Record(*this, record);
}

}  // namespace tessary
