// The vector layer on SSE2, which every x86-64 processor has: the operations of vector_avx2.h
// that the portable forms use, over 16 bytes at a time, and the few on 16-bit lanes that they
// take over the field ends. No target region: every x86-64 build may use them, on Windows too
// (16-byte vectors need no more than the stack's alignment there). Where SSE2 is missing
// (arm64, say) TESSARY_SSE2 is 0 and the portable forms take their plain loops; a NEON
// implementation of these operations would give them vectors there.
#pragma once

#if defined(__SSE2__)
#define TESSARY_SSE2 1
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace tessary::sse2 {

struct ByteVector {
  static constexpr std::size_t SIZE = 16;
  __m128i v;
};

inline ByteVector zero() { return {_mm_setzero_si128()}; }
inline ByteVector splat(std::uint8_t b) { return {_mm_set1_epi8(static_cast<char>(b))}; }
inline ByteVector load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline void store(void* p, ByteVector x) { _mm_storeu_si128(static_cast<__m128i*>(p), x.v); }
// The 16 bytes of two words, `low`'s first.
inline ByteVector words(std::uint64_t low, std::uint64_t high) {
  return {_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low))};
}

inline ByteVector operator|(ByteVector a, ByteVector b) { return {_mm_or_si128(a.v, b.v)}; }

// Each byte less `b`, modulo 256.
inline ByteVector minus(ByteVector x, std::uint8_t b) { return {_mm_sub_epi8(x.v, splat(b).v)}; }

// All ones in each byte of `x` equal to the byte of `y` (or to `c`), else zeros.
inline ByteVector equal(ByteVector x, ByteVector y) { return {_mm_cmpeq_epi8(x.v, y.v)}; }
inline ByteVector equal(ByteVector x, char c) {
  return equal(x, splat(static_cast<std::uint8_t>(c)));
}
// All ones in each byte of `x` from `b` up, as unsigned bytes, else zeros.
inline ByteVector at_least(ByteVector x, std::uint8_t b) {
  return {_mm_cmpeq_epi8(_mm_max_epu8(x.v, splat(b).v), x.v)};
}

// One bit per byte of `x`, its high bit, the first byte's lowest: of a compare's result, one
// bit per byte picked.
inline std::uint32_t bit_mask(ByteVector x) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(x.v));
}
// One bit per byte of `x` that is `c`, the first byte's lowest.
inline std::uint32_t equal_bits(ByteVector x, char c) { return bit_mask(equal(x, c)); }

// The same on eight 16-bit lanes (the first two bytes the first lane, low byte first).
inline ByteVector splat_16(std::uint16_t n) { return {_mm_set1_epi16(static_cast<short>(n))}; }
// All ones in each lane of `x` equal to the lane of `y`: two bits of bit_mask per lane.
inline ByteVector equal_16(ByteVector x, ByteVector y) { return {_mm_cmpeq_epi16(x.v, y.v)}; }
// Each lane plus or less the lane of `y`, modulo 65536.
inline ByteVector plus_16(ByteVector x, ByteVector y) { return {_mm_add_epi16(x.v, y.v)}; }
inline ByteVector minus_16(ByteVector x, ByteVector y) { return {_mm_sub_epi16(x.v, y.v)}; }
// The products of the lanes of `x` and `y` as signed numbers, added in pairs into four 32-bit
// lanes (the first pair the first lane).
inline ByteVector multiply_add_16(ByteVector x, ByteVector y) { return {_mm_madd_epi16(x.v, y.v)}; }
// Each 32-bit lane plus the lane of `y`, modulo 2^32.
inline ByteVector plus_32(ByteVector x, ByteVector y) { return {_mm_add_epi32(x.v, y.v)}; }

}  // namespace tessary::sse2
#else
#define TESSARY_SSE2 0
#endif
