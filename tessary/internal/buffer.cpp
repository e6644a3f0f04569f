#include "tessary/internal/buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace tessary {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

void* big_allocate(std::size_t bytes) {
  if (bytes < BIG_BLOCK) return ::operator new(bytes);
  // Mapped on a huge-page boundary: a block that starts mid-page would fault its first and last
  // megabytes in 4 KiB pages.
  const std::size_t size = mapped_size(bytes);
  void* mapping =
      mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(mapping);
  char* block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) &
                                        ~(HUGE_PAGE - 1));
  if (block != start) munmap(start, static_cast<std::size_t>(block - start));
  char* tail = block + size;
  if (tail != start + size + HUGE_PAGE)
    munmap(tail, static_cast<std::size_t>(start + size + HUGE_PAGE - tail));
  madvise(block, size, MADV_HUGEPAGE);  // advice only: without huge pages it still works
  return block;
}

void big_free(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < BIG_BLOCK)
    ::operator delete(block);
  else
    munmap(block, mapped_size(bytes));
}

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

void Bytes::append(std::string_view s) {
  if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
  size_ += s.size();
}

}  // namespace tessary
