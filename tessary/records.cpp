#include "tessary/records.h"

#include <algorithm>

namespace tessary {

namespace {

RecordsStorage no_records() {
  RecordsStorage storage{Bytes(1), Offsets(1), Offsets(1)};
  storage.field_bounds.push_back(0);
  storage.record_bounds.push_back(0);
  return storage;
}

const std::shared_ptr<const FieldReplacements>& no_replacements() {
  static const auto none = std::make_shared<const FieldReplacements>();
  return none;
}

}  // namespace

FieldReplacements::FieldReplacements(std::size_t count, std::size_t text_bytes)
    : indexes_(count), bounds_(count + 1), text_(text_bytes) {
  bounds_.push_back(0);
}

FieldReplacements FieldReplacements::from(
    const std::vector<std::pair<std::uint32_t, std::string>>& pairs) {
  std::size_t bytes = 0;
  for (const auto& pair : pairs) bytes += pair.second.size();
  FieldReplacements replacements(pairs.size(), bytes);
  for (const auto& [index, text] : pairs) replacements.add(index, text);
  return replacements;
}

void FieldReplacements::add(std::uint32_t index, std::string_view text) {
  indexes_.push_back(index);
  text_.append(text);
  bounds_.push_back(static_cast<std::uint32_t>(text_.size()));
}

std::size_t FieldReplacements::find(std::uint32_t index) const {
  const std::uint32_t* begin = indexes_.data();
  const std::uint32_t* end = begin + size();
  const std::uint32_t* at = std::lower_bound(begin, end, index);
  return at != end && *at == index ? static_cast<std::size_t>(at - begin) : size();
}

Records::Records() : Records(no_records()) {}

Records::Records(RecordsStorage&& storage)
    : storage_(std::make_shared<const RecordsStorage>(std::move(storage))),
      replacements_(no_replacements()) {}

Records Records::from(const std::vector<std::vector<std::string>>& rows) {
  std::size_t bytes = 0;
  std::size_t fields = 0;
  for (const auto& row : rows) {
    fields += row.size();
    for (const auto& field : row) bytes += field.size();
  }
  RecordsStorage storage{Bytes(bytes), Offsets(fields + 1), Offsets(rows.size() + 1)};
  storage.field_bounds.push_back(0);
  storage.record_bounds.push_back(0);
  for (const auto& row : rows) {
    for (const auto& field : row) {
      storage.text.append(field);
      storage.field_bounds.push_back(static_cast<std::uint32_t>(storage.text.size()));
    }
    storage.record_bounds.push_back(static_cast<std::uint32_t>(storage.field_bounds.size() - 1));
  }
  return Records(std::move(storage));
}

std::string_view Records::field(std::size_t index) const {
  if (!replacements_->empty()) [[unlikely]] {
    const std::size_t at = replacements_->find(static_cast<std::uint32_t>(index));
    if (at != replacements_->size()) return replacements_->text(at);
  }
  const auto& bounds = storage_->field_bounds;
  return {storage_->text.data() + bounds[index], bounds[index + 1] - bounds[index]};
}

Records Records::with_replacements(FieldReplacements replacements) const {
  Records copy;
  copy.storage_ = storage_;
  copy.replacements_ = std::make_shared<const FieldReplacements>(std::move(replacements));
  return copy;
}

std::string_view Records::record_text(std::size_t record) const {
  const auto& bounds = storage_->field_bounds;
  std::size_t begin = bounds[first_field(record)];
  std::size_t end = bounds[first_field(record) + field_count(record)];
  return {storage_->text.data() + begin, end - begin};
}

std::span<const std::uint32_t> Records::field_bounds(std::size_t record) const {
  return {storage_->field_bounds.data() + first_field(record), field_count(record) + 1};
}

std::vector<std::vector<std::string>> Records::to_vectors() const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size());
  for (std::size_t r = 0; r < size(); ++r) {
    auto& row = rows.emplace_back();
    for (std::string_view field : (*this)[r]) row.emplace_back(field);
  }
  return rows;
}

bool operator==(const Records& a, const Records& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (a.field_count(r) != b.field_count(r)) return false;
    for (std::size_t c = 0; c < a.field_count(r); ++c)
      if (a.field(a.first_field(r) + c) != b.field(b.first_field(r) + c)) return false;
  }
  return true;
}

}  // namespace tessary
