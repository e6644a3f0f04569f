#include "tessary/internal/record_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "tessary/internal/platform.h"
#include "tessary/internal/vector_sse2.h"

namespace tessary {

namespace {

// A fast hash of whole records: the record's bytes are read 16 at a time and folded in with a
// 64 x 64 -> 128-bit multiply; the field boundaries are folded in too, so that "a","bc" and
// "ab","c" differ. Every constant is keyed by the run's seed: a block equal to a constant would
// otherwise zero the multiply and with it all that came before.
__extension__ using u128 = unsigned __int128;

constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t K2 = 0x8ebc6af09c88c6e3ULL;
constexpr std::uint64_t K3 = 0x589965cc75374cc3ULL;
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t SPACES = 0x20 * ONES;

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  u128 product = static_cast<u128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether any byte seen may belong to a character XML 1.0 forbids.
#if TESSARY_SSE2
// A byte below 0x20 or from 0xED up is one at 0xCD or above once 0x20 is taken away (modulo 256):
// three vector operations per 16 bytes instead of sixteen on words, which took the standard
// file's record digests from 27.4 to 17.6 million instructions.
class Suspects {
 public:
  void add(const char* p) { add(sse2::load(p)); }
  void add(std::uint64_t a, std::uint64_t b) { add(sse2::words(a, b)); }
  bool any() const { return sse2::bit_mask(seen_) != 0; }

 private:
  void add(sse2::ByteVector v) { seen_ = seen_ | sse2::at_least(sse2::minus(v, 0x20), 0xCD); }
  sse2::ByteVector seen_ = sse2::zero();
};
#else
constexpr std::uint64_t HIGH_BITS = 0x80 * ONES;

// The high bit of each byte of `w` that is below 0x20 or at least 0xED: the only bytes that can
// be part of a character XML 1.0 forbids (accented letters, C2 to EC leads and their continuation
// bytes, never are). Exact per byte: the sums of 7-bit values never carry into the next byte.
std::uint64_t suspect_bytes(std::uint64_t w) {
  std::uint64_t low = w & ~HIGH_BITS;
  std::uint64_t at_least_20 = (low + 0x60 * ONES) | w;
  std::uint64_t at_least_ed = (low + 0x13 * ONES) & w;
  return (~at_least_20 | at_least_ed) & HIGH_BITS;
}

class Suspects {
 public:
  void add(const char* p) { add(load(p), load(p + 8)); }
  void add(std::uint64_t a, std::uint64_t b) { seen_ |= suspect_bytes(a) | suspect_bytes(b); }
  bool any() const { return seen_ != 0; }

 private:
  std::uint64_t seen_ = 0;
};
#endif

// The sum of the boundaries between fields, relative to the first, times 2i + 1 for the i-th,
// taken as 16-bit numbers (their low halves, as signed values) into a 32-bit sum that wraps: a
// fingerprint, not a count, so that SSE2 multiplies and adds eight at a time (pmaddwd). Against
// 32-bit products, which SSE2 lacks, the mostly-empty file's record digests took 27.3 instead of
// 55.7 million instructions (its checks 7.0 instead of 8.5 ms of CPU time). The low halves are
// the fields' 16-bit ends less the first, for records of any length.
std::uint32_t weighted_bounds(const std::uint16_t* ends, std::size_t size) {
  const std::uint16_t base = ends[0];
  const std::size_t last = size - 1;  // the end, not weighted
  std::size_t i = 1;
  std::uint32_t sum = 0;
#if TESSARY_SSE2
  static constexpr std::array<std::uint16_t, 8> FIRST_WEIGHTS{3, 5, 7, 9, 11, 13, 15, 17};
  const sse2::ByteVector bases = sse2::splat_16(base);
  sse2::ByteVector weights = sse2::load(FIRST_WEIGHTS.data());
  sse2::ByteVector sums = sse2::zero();
  for (; i + 8 <= last; i += 8) {
    const sse2::ByteVector pairs = sse2::minus_16(sse2::load(ends + i), bases);
    sums = sse2::plus_32(sums, sse2::multiply_add_16(pairs, weights));
    weights = sse2::plus_16(weights, sse2::splat_16(16));
  }
  std::array<std::uint32_t, 4> lanes;
  sse2::store(lanes.data(), sums);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; i < last; ++i) {
    const auto value = static_cast<std::int16_t>(ends[i] - base);
    const auto weight = static_cast<std::int16_t>(2 * i + 1);
    sum += static_cast<std::uint32_t>(std::int32_t{value} * std::int32_t{weight});
  }
  return sum;
}

// splitmix64's finaliser: spreads a seed over all bits.
std::uint64_t spread(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t random_seed() { return platform::random_seed(); }

HashKey::HashKey(std::uint64_t seed)
    : k0(K0 ^ spread(seed)),
      k1(K1 ^ spread(seed + 1)),
      k2(K2 ^ spread(seed + 2)),
      k3(K3 ^ spread(seed + 3)) {}

RecordDigest digest_record(std::string_view text, const FieldBounds& bounds, const HashKey& key) {
  const char* p = text.data();
  std::size_t left = text.size();
  // Two chains of multiplies, over alternate 16-byte blocks, so that one need not wait for the
  // other.
  std::uint64_t h = mix(text.size() ^ key.k0, (bounds.size() - 1) ^ key.k1);
  std::uint64_t g = key.k3;
  Suspects suspect;
  for (; left >= 32; p += 32, left -= 32) {
    std::uint64_t a = load(p), b = load(p + 8), c = load(p + 16), d = load(p + 24);
    suspect.add(p);
    suspect.add(p + 16);
    h = mix(a ^ key.k2, b ^ h);
    g = mix(c ^ key.k2, d ^ g);
  }
  if (left >= 16) {
    std::uint64_t a = load(p), b = load(p + 8);
    suspect.add(p);
    h = mix(a ^ key.k2, b ^ h);
    p += 16;
    left -= 16;
  }
  if (left > 0) {
    // The last 16 bytes of the record, overlapping bytes already taken when it has 16 or more:
    // two loads instead of copying the tail out (27.9 to 27.4 million instructions for the
    // standard file's records). Shorter records are copied; spaces are
    // no suspects, and the length is already in `h`.
    std::uint64_t a, b;
    if (text.size() >= 16) {
      a = load(p + left - 16);
      b = load(p + left - 8);
    } else {
      std::uint64_t tail[2] = {SPACES, SPACES};
      std::memcpy(tail, p, left);
      a = tail[0];
      b = tail[1];
    }
    suspect.add(a, b);
    g = mix(a ^ key.k2, b ^ g);
  }
  // The boundaries inside the record, relative to its start, each weighted by its position:
  // equal records weigh the same, and records whose bytes are equal but split elsewhere seldom
  // do. With no bytes every boundary is 0, and the boundaries are not even read.
  const std::uint32_t weighted = text.empty() ? 0 : weighted_bounds(bounds.ends(), bounds.size());
  return {mix(h ^ weighted ^ key.k1, g ^ key.k0), suspect.any()};
}

bool RecordSet::same_record(const Records& rows, std::size_t a, std::size_t b) {
  if (rows.field_count(a) != rows.field_count(b)) return false;
  std::string_view text = rows.record_text(a);
  if (text != rows.record_text(b)) return false;
  if (text.empty()) return true;  // all fields empty
  const FieldBounds x = rows.field_bounds(a);
  const FieldBounds y = rows.field_bounds(b);
  for (std::size_t i = 1; i < x.size(); ++i)
    if (x[i] != y[i]) return false;
  return true;
}

bool RecordSet::Order::operator()(std::uint32_t a, std::uint32_t b) const {
  ++*probes;
  if (rows->field_count(a) != rows->field_count(b))
    return rows->field_count(a) < rows->field_count(b);
  if (int order = rows->record_text(a).compare(rows->record_text(b)); order != 0) return order < 0;
  if (rows->record_text(a).empty()) return false;
  const FieldBounds x = rows->field_bounds(a);
  const FieldBounds y = rows->field_bounds(b);
  for (std::size_t i = 1; i < x.size(); ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return false;
}

// An open-addressing table of record indexes, each with as many bits of its hash as the index
// leaves free in a 32-bit slot; 0 marks an empty slot. At most 4/5 full.
RecordSet::RecordSet(const Records& rows, std::size_t records)
    : rows_(rows),
      slots_(std::bit_ceil(std::max<std::size_t>(16, records + records / 4 + 1)), 0),
      mask_(slots_.size() - 1),
      index_bits_(std::bit_width(records)),
      overflow_(Order{&rows, &probes_}) {}

bool RecordSet::seen_before_slow(std::size_t index) {
  return !overflow_.insert(static_cast<std::uint32_t>(index)).second;
}

}  // namespace tessary
