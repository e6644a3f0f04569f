// Duplicate-record detection: a hash of whole records and a set of the records seen so far.
//
// The cost per record is bounded whatever the input. The hash is keyed by a random seed drawn
// once per run, so records cannot be crafted offline to collide; and should many records land
// on the same slots anyway, a record whose probe run reaches MAX_PROBES is kept in an ordered
// set instead, where finding it costs a logarithmic number of comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// 64 random bits for the record hash, from the operating system.
std::uint64_t random_seed();

// The hash's secret constants, derived from a seed.
struct HashKey {
  explicit HashKey(std::uint64_t seed);
  std::uint64_t k0, k1, k2, k3;
};

struct RecordDigest {
  std::uint64_t hash;
  bool suspect;  // some byte may belong to a character XML 1.0 forbids: fields must be scanned
};

// Hashes one record, given as its contiguous field texts `text` and its field boundaries
// `bounds`, and at the same time tells whether any of its bytes is below 0x20 or from 0xED up.
// Equal records give equal hashes under the same key; records whose bytes are equal but split
// into fields elsewhere almost never do.
RecordDigest digest_record(std::string_view text, const FieldBounds& bounds, const HashKey& key);

// The data records seen so far (record 0, the header, is never held), as indexes into `rows`.
class RecordSet {
 public:
  // Slots probed before a record goes to the ordered set.
  static constexpr std::size_t MAX_PROBES = 32;

  // Room for `records` records of `rows`, which must outlive the set.
  RecordSet(const Records& rows, std::size_t records);

  void prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + (hash & mask_)); }

  // Whether an earlier record equals record `index` (hashed to `hash`); remembers `index` when
  // none does. Inline in the records' loop: 0.9 million instructions fewer on the standard and
  // mostly-empty files.
  bool seen_before(std::size_t index, std::uint64_t hash) {
    const std::uint64_t tag = (hash >> 32) >> index_bits_;
    const std::uint64_t index_mask = (std::uint64_t{1} << index_bits_) - 1;
    // Triangular steps (+1, +2, +3, ...) visit every slot of a power-of-two table, and records
    // that start on neighbouring slots part ways at once instead of queueing up behind each
    // other. Slots are never emptied, so an equal record meets the same full slots on the same
    // way: it finds its twin in the table, or goes to the ordered set and finds it there.
    std::size_t slot = hash & mask_;
    for (std::size_t step = 1; step <= MAX_PROBES; slot = (slot + step++) & mask_) {
      ++probes_;
      const std::uint64_t entry = slots_[slot];
      if (entry == 0) {
        slots_[slot] = static_cast<std::uint32_t>(tag << index_bits_ | index);
        return false;
      }
      if ((entry >> index_bits_) == tag && same_record(rows_, entry & index_mask, index))
        return true;
    }
    return seen_before_slow(index);
  }

  // Slots probed and records compared in the ordered set, over all calls: the work done.
  std::uint64_t probes() const { return probes_; }

 private:
  static bool same_record(const Records& rows, std::size_t a, std::size_t b);
  bool seen_before_slow(std::size_t index);

  // Orders records by field count, then bytes, then field boundaries; counts its comparisons.
  struct Order {
    const Records* rows;
    std::uint64_t* probes;
    bool operator()(std::uint32_t a, std::uint32_t b) const;
  };

  const Records& rows_;
  BigVector<std::uint32_t> slots_;
  std::size_t mask_;
  int index_bits_;
  std::uint64_t probes_ = 0;
  std::set<std::uint32_t, Order> overflow_;
};

}  // namespace tessary
