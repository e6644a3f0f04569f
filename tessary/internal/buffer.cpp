/*
 * Allocates storage by size. Blocks below BIG_BLOCK, and every block under AddressSanitizer, come
 * from operator new; larger ones come from page mappings. big_free must be given the same size as
 * the allocation so that it picks the matching release. Bytes owns one such block, and data_ may
 * sit past block_ after drop_front. grow, shrink_to_fit and discard keep that front offset, and
 * work on pages only for mapped blocks.
 */
#include "tessary/internal/buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tessary/internal/platform.h"

namespace tessary {

void* big_allocate(std::size_t bytes) {
  if (!BIG_BLOCKS_MAPPED || bytes < BIG_BLOCK) return ::operator new(bytes);
  return platform::allocate_pages(bytes);
}

void big_free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!BIG_BLOCKS_MAPPED || bytes < BIG_BLOCK)
    ::operator delete(block);
  else
    platform::free_pages(block, bytes);
}

// A zero capacity still allocates one byte, so a constructed buffer always holds a real block to
// free.
Bytes::Bytes(std::size_t capacity)
    : block_(static_cast<char*>(big_allocate(capacity == 0 ? 1 : capacity))),
      data_(block_),
      capacity_(capacity == 0 ? 1 : capacity) {}

Bytes::Bytes(Bytes&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    big_free(block_, capacity_);
    block_ = std::exchange(other.block_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Bytes::~Bytes() { big_free(block_, capacity_); }

void Bytes::grow(std::size_t capacity) {
  if (capacity <= this->capacity()) return;
  const auto front = static_cast<std::size_t>(data_ - block_);
  const std::size_t total = front + capacity;
  // A mapped block is resized by the system with its contents kept, and total includes the front
  // offset, so data_ lands at the same distance from block_.
  if (BIG_BLOCKS_MAPPED && capacity_ >= BIG_BLOCK) {
    block_ = static_cast<char*>(platform::resize_pages(block_, capacity_, total));
  } else {
    char* bigger = static_cast<char*>(big_allocate(total));
    if (size_ != 0) std::memcpy(bigger + front, data_, size_);
    big_free(block_, capacity_);
    block_ = bigger;
  }
  data_ = block_ + front;
  capacity_ = total;
}

void Bytes::shrink_to_fit() noexcept {
  if (!BIG_BLOCKS_MAPPED || capacity_ < BIG_BLOCK) return;
  // A big block stays one (big_free tells the two kinds apart by their size).
  const std::size_t used =
      std::max<std::size_t>(static_cast<std::size_t>(data_ - block_) + size_, 1);
  if (used >= capacity_) return;
  platform::release_pages(block_, capacity_, used);
  capacity_ = std::max(used, BIG_BLOCK);
}

void Bytes::discard(std::size_t begin, std::size_t end) noexcept {
  if (!BIG_BLOCKS_MAPPED || capacity_ < BIG_BLOCK) return;
  const auto front = static_cast<std::size_t>(data_ - block_);
  constexpr std::size_t PAGE = platform::HUGE_PAGE;
  // Rounds the start up and the end down to page boundaries, so only whole pages inside the range
  // are discarded. For example, if PAGE were 2 MiB, with front 0 the range [1 MiB, 5 MiB) becomes
  // [2 MiB, 4 MiB).
  const std::size_t first = (front + begin + PAGE - 1) / PAGE * PAGE;
  const std::size_t last = (front + end) / PAGE * PAGE;
  if (first < last) platform::discard_pages(block_ + first, last - first);
}

void Bytes::append(std::string_view s) {
  if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
  size_ += s.size();
}

}  // namespace tessary
