// The vector layer on AVX-512: the operations of vector_avx2.h over 64 bytes at a time.
#pragma once

#include "tessary/internal/vector_forms.h"

#if TESSARY_AVX512
#include <array>
#include <cstddef>
#include <cstdint>

TESSARY_TARGET_REGION(TESSARY_AVX512_FEATURES)
namespace tessary::avx512 {

struct ByteVector {
  static constexpr std::size_t SIZE = 64;
  __m512i v;
};

inline ByteVector zero() { return {_mm512_setzero_si512()}; }
inline ByteVector splat(std::uint8_t b) { return {_mm512_set1_epi8(static_cast<char>(b))}; }
inline ByteVector load(const void* p) { return {_mm512_loadu_si512(p)}; }
inline ByteVector load_partial(const void* p, std::size_t n) {
  return {_mm512_maskz_loadu_epi8(_bzhi_u64(~0ULL, static_cast<unsigned>(n)), p)};
}
inline ByteVector table_16(const std::array<std::uint8_t, 16>& t) {
  return {_mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())))};
}

inline ByteVector operator&(ByteVector a, ByteVector b) { return {_mm512_and_si512(a.v, b.v)}; }
inline ByteVector operator|(ByteVector a, ByteVector b) { return {_mm512_or_si512(a.v, b.v)}; }
inline ByteVector operator^(ByteVector a, ByteVector b) { return {_mm512_xor_si512(a.v, b.v)}; }

inline ByteVector minus_or_zero(ByteVector x, std::uint8_t b) {
  return {_mm512_subs_epu8(x.v, splat(b).v)};
}
// (The zero-masked shift, which does the same here, keeps the compiler from taking the plain
// form's undefined input for an unset value.)
inline ByteVector high_nibbles(ByteVector x) {
  return {_mm512_and_si512(_mm512_maskz_srli_epi16(~0U, x.v, 4), _mm512_set1_epi8(0x0F))};
}
inline ByteVector low_nibbles(ByteVector x) {
  return {_mm512_and_si512(x.v, _mm512_set1_epi8(0x0F))};
}
inline ByteVector lookup_16(ByteVector table, ByteVector nibbles) {
  return {_mm512_shuffle_epi8(table.v, nibbles.v)};
}

// Byte indexes into `before` and `x` (64 and up) for the bytes `n` places back.
template <int n>
constexpr std::array<std::uint8_t, 64> BACK_INDEXES = [] {
  std::array<std::uint8_t, 64> indexes{};
  for (int i = 0; i < 64; ++i)
    indexes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 64 - n);
  return indexes;
}();

template <int n>
inline ByteVector back(ByteVector before, ByteVector x) {
  return {_mm512_permutex2var_epi8(before.v, _mm512_loadu_si512(BACK_INDEXES<n>.data()), x.v)};
}

inline bool any(ByteVector x) { return _mm512_test_epi8_mask(x.v, x.v) != 0; }
inline std::uint64_t equal_bits(ByteVector x, char c) {
  return _mm512_cmpeq_epi8_mask(x.v, _mm512_set1_epi8(c));
}

// Sixteen 32-bit lanes, and the lanes a compare picks (one bit each).
struct Lanes {
  static constexpr std::size_t COUNT = 16;
  __m512i v;
};
struct LaneMask {
  __mmask16 m;
};

inline LaneMask operator&(LaneMask a, LaneMask b) { return {static_cast<__mmask16>(a.m & b.m)}; }
inline LaneMask operator|(LaneMask a, LaneMask b) { return {static_cast<__mmask16>(a.m | b.m)}; }
inline LaneMask equal(Lanes x, int c) {
  return {_mm512_cmpeq_epi32_mask(x.v, _mm512_set1_epi32(c))};
}
inline LaneMask above(Lanes x, int k) {
  return {_mm512_cmpgt_epu32_mask(x.v, _mm512_set1_epi32(k))};
}
inline LaneMask in_range(Lanes x, int low, int high) {
  if (low == high) return equal(x, low);
  return {_mm512_cmple_epu32_mask(_mm512_sub_epi32(x.v, _mm512_set1_epi32(low)),
                                  _mm512_set1_epi32(high - low))};
}
inline unsigned bits(LaneMask m) { return m.m; }
// Each lane's value taken from the lane after it, the last lane's from `after`. (Zero-masked, as
// high_nibbles.)
inline Lanes next_lanes(Lanes x, int after) {
  return {_mm512_maskz_alignr_epi32(0xFFFF, _mm512_set1_epi32(after), x.v, 1)};
}

}  // namespace tessary::avx512
TESSARY_TARGET_REGION_END
#endif
