// Storage for the few large buffers of a run (the file's bytes, its text, field offsets, outputs).
//
// Large blocks are mapped directly and advised for transparent huge pages: on the virtual machines
// this program runs on, first touching memory in 4 KiB pages costs about 2.7 ms per MiB, more than
// all the parsing done on it, while 2 MiB pages cost a small fraction of that. Without the advice
// `inspect_file` took 99 instead of 30 ms of CPU time on the standard file and 249 instead of
// 28 ms on the mostly-empty one (benchmark medians, load average 12).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

// Defined in builds under AddressSanitizer. There every block comes from operator new, so that
// the sanitizer knows its exact end: a mapping rounded up to 2 MiB would hide an overrun.
#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_ADDRESS_SANITIZER 1
#endif
#endif

namespace tessary {

// Blocks from this size on are mapped and advised for huge pages; smaller ones use operator new.
// A 2 MiB page already pays for a quarter of its size: with this size lowered from 1 MiB to
// 256 KiB, the inspection of the standard file's first megabyte took 38 instead of 51 ms of CPU
// time and the cost per MB between 100 KB and 1 MB fell from 21 to 2.3 ms (1.9 and 2.7 ms
// between 1 and 10 MB); a 100 KB file took 36 against 32 ms, within the noise (interleaved
// medians, load average about 30).
inline constexpr std::size_t BIG_BLOCK = std::size_t{1} << 18;

#ifdef TESSARY_ADDRESS_SANITIZER
inline constexpr bool BIG_BLOCKS_MAPPED = false;
#else
inline constexpr bool BIG_BLOCKS_MAPPED = true;
#endif

// Returns `bytes` bytes of uninitialised memory; throws std::bad_alloc when none is left.
void* big_allocate(std::size_t bytes);
void big_free(void* block, std::size_t bytes) noexcept;

template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(big_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { big_free(p, n * sizeof(T)); }
  friend bool operator==(const BigAllocator&, const BigAllocator&) { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

// A move-only byte buffer whose capacity is fixed when it is made and whose contents are not
// initialised: writing into it touches only the pages actually used.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::size_t capacity);
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_ - static_cast<std::size_t>(data_ - block_); }
  bool empty() const { return size_ == 0; }
  void resize(std::size_t size) { size_ = size; }  // within capacity(); new bytes are undefined
  void append(std::string_view s);                 // within capacity()
  // Makes the capacity at least `capacity`, keeping the contents. Big blocks are grown by the
  // system in place or by moving their pages, so the old and the new block are never both held.
  void grow(std::size_t capacity);
  // Gives the unused end of a big block back to the system (the capacity becomes about the size,
  // never less than BIG_BLOCK); smaller blocks are kept as they are.
  void shrink_to_fit() noexcept;
  // Gives the whole huge pages of a big block that lie within bytes [begin, end) of the contents
  // back to the system: their values are of no more use, and they read as undefined until
  // written again. Smaller blocks, and blocks under AddressSanitizer, are left as they are.
  void discard(std::size_t begin, std::size_t end) noexcept;
  void drop_front(std::size_t n) {
    data_ += n;
    size_ -= n;
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* block_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A move-only array of offsets with a capacity fixed when it is made, uninitialised beyond its
// size, so that a generous capacity costs only address space.
template <class T>
class OffsetArray {
 public:
  explicit OffsetArray(std::size_t capacity = 1) : bytes_(capacity * sizeof(T)) {}

  T* data() { return reinterpret_cast<T*>(bytes_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(bytes_.data()); }
  std::size_t size() const { return bytes_.size() / sizeof(T); }
  std::size_t capacity() const { return bytes_.capacity() / sizeof(T); }
  T operator[](std::size_t i) const { return data()[i]; }
  T back() const { return data()[size() - 1]; }
  void push_back(T value) {  // within capacity()
    data()[size()] = value;
    bytes_.resize(bytes_.size() + sizeof(T));
  }
  void resize(std::size_t size) { bytes_.resize(size * sizeof(T)); }  // within capacity()
  void shrink_to_fit() noexcept { bytes_.shrink_to_fit(); }

 private:
  Bytes bytes_;
};

using Offsets = OffsetArray<std::uint32_t>;
// Offsets modulo 65536, where half the memory of full ones is worth the care.
using ShortOffsets = OffsetArray<std::uint16_t>;

}  // namespace tessary
