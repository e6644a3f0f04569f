#include "tessary/internal/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tessary {
namespace {

TEST(Bytes, HoldsWhatIsAppendedAcrossMoves) {
  Bytes bytes(BIG_BLOCK);
  bytes.append("abc");
  bytes.drop_front(1);
  Bytes moved = std::move(bytes);
  EXPECT_EQ(moved.view(), "bc");
  EXPECT_EQ(moved.capacity(), BIG_BLOCK - 1);
}

// A block that gives back its unused end keeps its contents, can still grow, and is freed as the
// kind of block it was made as (a big one stays big, however little of it is kept).
TEST(Bytes, GivesBackItsUnusedEndAndKeepsItsContents) {
  struct Case {
    std::size_t capacity, size, dropped;
  };
  const Case cases[] = {{BIG_BLOCK / 2, 100, 0},
                        {10 * BIG_BLOCK, 0, 0},
                        {10 * BIG_BLOCK, 5000, 3},
                        {10 * BIG_BLOCK, 5 * BIG_BLOCK + 1, 0},
                        {10 * BIG_BLOCK, 10 * BIG_BLOCK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.size << " " << c.dropped);
    Bytes bytes(c.capacity);
    for (std::size_t i = 0; i < c.size; ++i) bytes.data()[i] = static_cast<char>('a' + i % 26);
    bytes.resize(c.size);
    bytes.drop_front(c.dropped);
    bytes.shrink_to_fit();
    // Under AddressSanitizer big blocks come from operator new and keep their size.
    if (BIG_BLOCKS_MAPPED) {
      EXPECT_LE(bytes.capacity(),
                std::max({c.size, c.capacity < BIG_BLOCK ? c.capacity : BIG_BLOCK}));
    }
    EXPECT_GE(bytes.capacity(), bytes.size());
    ASSERT_EQ(bytes.size(), c.size - c.dropped);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(bytes.data()[i], static_cast<char>('a' + (i + c.dropped) % 26)) << i;
    bytes.grow(bytes.size() + 3 * BIG_BLOCK);
    bytes.append("end");
    EXPECT_EQ(bytes.view().substr(bytes.size() - 3), "end");
  }
}

// Discarded bytes may read as anything, but every byte outside the range keeps its value, however
// the range sits on the block's pages, and the discarded bytes can be written again.
TEST(Bytes, DiscardKeepsEveryByteOutsideTheRange) {
  constexpr std::size_t MIB = std::size_t{1} << 20;
  struct Case {
    std::size_t capacity, dropped, begin, end;
  };
  const Case cases[] = {{BIG_BLOCK / 2, 0, 0, BIG_BLOCK / 2},  // a small block: kept whole
                        {10 * MIB, 0, 0, 10 * MIB},
                        {10 * MIB, 0, 1, 10 * MIB - 1},
                        {10 * MIB, 3, 2 * MIB - 3, 6 * MIB - 3},
                        {10 * MIB, 0, 3 * MIB, 3 * MIB + 5},
                        {10 * MIB, 5, 2 * MIB + 100, 9 * MIB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.capacity << " " << c.dropped << " " << c.begin << " " << c.end);
    Bytes bytes(c.capacity);
    for (std::size_t i = 0; i < c.capacity; ++i) bytes.data()[i] = static_cast<char>(i * 7 % 251);
    bytes.resize(c.capacity);
    bytes.drop_front(c.dropped);
    bytes.discard(c.begin, c.end);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i >= c.begin && i < c.end) continue;
      ASSERT_EQ(bytes.data()[i], static_cast<char>((i + c.dropped) * 7 % 251)) << i;
    }
    for (std::size_t i = c.begin; i < c.end; ++i) bytes.data()[i] = 'x';
    EXPECT_EQ(std::count(bytes.data() + c.begin, bytes.data() + c.end, 'x'),
              static_cast<std::ptrdiff_t>(c.end - c.begin));
  }
}

#ifdef TESSARY_ADDRESS_SANITIZER
// Under the sanitizer a big block ends where its capacity ends, so that writing past it is caught
// rather than landing in the rest of a rounded-up mapping.
TEST(BigBlockDeathTest, AnOverrunPastOneMebibyteIsCaught) {
  EXPECT_DEATH(
      {
        Bytes bytes(BIG_BLOCK);
        volatile char* p = bytes.data();
        for (std::size_t i = 0; i < 100; ++i) p[BIG_BLOCK + i] = 'x';
      },
      "heap-buffer-overflow");
}
#endif

}  // namespace
}  // namespace tessary
