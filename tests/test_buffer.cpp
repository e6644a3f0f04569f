#include "tessary/internal/buffer.h"

#include <gtest/gtest.h>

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
