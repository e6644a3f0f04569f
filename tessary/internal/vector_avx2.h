// The vector layer on AVX2: the few operations the vector loops are written in, over 32 bytes at
// a time. Its twin on AVX-512 is vector_avx512.h; a loop written once over the layer is built
// once for each, in the form's target region (vector_forms.h).
#pragma once

#include "tessary/internal/vector_forms.h"

#if TESSARY_AVX2
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

TESSARY_TARGET_REGION(TESSARY_AVX2_FEATURES)
namespace tessary::avx2 {

struct ByteVector {
  static constexpr std::size_t SIZE = 32;
  __m256i v;
};

inline ByteVector zero() { return {_mm256_setzero_si256()}; }
inline ByteVector splat(std::uint8_t b) { return {_mm256_set1_epi8(static_cast<char>(b))}; }
inline ByteVector load(const void* p) {
  return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
}
// The `n` bytes at `p` (fewer than SIZE), then zeros; reads no byte past them.
inline ByteVector load_partial(const void* p, std::size_t n) {
  std::array<unsigned char, ByteVector::SIZE> rest{};
  std::memcpy(rest.data(), p, n);
  return load(rest.data());
}
// A table of 16 bytes, for lookup_16.
inline ByteVector table_16(const std::array<std::uint8_t, 16>& t) {
  return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())))};
}

inline ByteVector operator&(ByteVector a, ByteVector b) { return {_mm256_and_si256(a.v, b.v)}; }
inline ByteVector operator|(ByteVector a, ByteVector b) { return {_mm256_or_si256(a.v, b.v)}; }
inline ByteVector operator^(ByteVector a, ByteVector b) { return {_mm256_xor_si256(a.v, b.v)}; }

// Each byte less `b`, or 0 where it is smaller.
inline ByteVector minus_or_zero(ByteVector x, std::uint8_t b) {
  return {_mm256_subs_epu8(x.v, splat(b).v)};
}
inline ByteVector high_nibbles(ByteVector x) {
  return {_mm256_and_si256(_mm256_srli_epi16(x.v, 4), _mm256_set1_epi8(0x0F))};
}
inline ByteVector low_nibbles(ByteVector x) {
  return {_mm256_and_si256(x.v, _mm256_set1_epi8(0x0F))};
}
// The entry of `table` at each byte of `nibbles` (0 to 15).
inline ByteVector lookup_16(ByteVector table, ByteVector nibbles) {
  return {_mm256_shuffle_epi8(table.v, nibbles.v)};
}
// The bytes `n` places back (1 to 3), from `before` where they come before `x`.
template <int n>
inline ByteVector back(ByteVector before, ByteVector x) {
  // The bytes 16 places back (the high lane of `before`, the low lane of `x`) align with x's.
  const __m256i back16 = _mm256_permute2x128_si256(before.v, x.v, 0x21);
  return {_mm256_alignr_epi8(x.v, back16, 16 - n)};
}

inline bool any(ByteVector x) { return _mm256_testz_si256(x.v, x.v) == 0; }
// One bit per byte of `x` that is `c`, the first byte's lowest.
inline std::uint32_t equal_bits(ByteVector x, char c) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(x.v, _mm256_set1_epi8(c))));
}

// Eight 32-bit lanes, and the lanes a compare picks (all ones in each).
struct Lanes {
  static constexpr std::size_t COUNT = 8;
  __m256i v;
};
struct LaneMask {
  __m256i v;
};

inline LaneMask operator&(LaneMask a, LaneMask b) { return {_mm256_and_si256(a.v, b.v)}; }
inline LaneMask operator|(LaneMask a, LaneMask b) { return {_mm256_or_si256(a.v, b.v)}; }
inline LaneMask equal(Lanes x, int c) { return {_mm256_cmpeq_epi32(x.v, _mm256_set1_epi32(c))}; }
// The lanes above `k`, of values below 2^31.
inline LaneMask above(Lanes x, int k) { return {_mm256_cmpgt_epi32(x.v, _mm256_set1_epi32(k))}; }
// The lanes from `low` to `high`.
inline LaneMask in_range(Lanes x, int low, int high) {
  if (low == high) return equal(x, low);
  const __m256i above_low = _mm256_sub_epi32(x.v, _mm256_set1_epi32(low));  // as unsigned
  return {
      _mm256_cmpeq_epi32(_mm256_min_epu32(above_low, _mm256_set1_epi32(high - low)), above_low)};
}
// One bit per lane picked, the first lane's lowest.
inline unsigned bits(LaneMask m) {
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m.v)));
}
// Each lane's value taken from the lane after it, the last lane's from `after`.
inline Lanes next_lanes(Lanes x, int after) {
  const __m256i shifted =
      _mm256_permutevar8x32_epi32(x.v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0));
  return {_mm256_blend_epi32(shifted, _mm256_set1_epi32(after), 0x80)};
}

// Bit i of the result is the parity of bits 0 to i of `bits` (a carry-less multiply by all ones).
inline std::uint64_t prefix_xor(std::uint64_t bits) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0)));
}

}  // namespace tessary::avx2
TESSARY_TARGET_REGION_END
#endif
