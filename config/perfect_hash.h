#pragma once
// Perfect-hash tables keyed by text. A keyed hash of the key picks one of the
// table's displacement pairs, and the pair moves the key to a slot of its own.
// The build-time table generator and the run-time lookup both use this header,
// so a key is placed and found by the same arithmetic.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnel::config {

// The two 64-bit halves of a 128-bit SipHash output, in output order.
struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
  friend constexpr bool operator==(SipHash128, SipHash128) = default;
};

// SipHash-1-3 with 128-bit output: one compression round per 8-byte word,
// three finalisation rounds. Follows the reference 128-bit variant of
// "SipHash: a fast short-input PRF" (Aumasson, Bernstein, 2012): v1 ^= 0xee at
// the start, v2 ^= 0xee before the first half, v1 ^= 0xdd before the second.
// Words are read little-endian; the final word carries the message length mod
// 256 in its top byte.
class SipHash13x128 {
 public:
  constexpr SipHash13x128(std::uint64_t k0, std::uint64_t k1) noexcept
      : v0_{0x736f6d6570736575ULL ^ k0},
        v1_{0x646f72616e646f6dULL ^ k1 ^ 0xeeULL},
        v2_{0x6c7967656e657261ULL ^ k0},
        v3_{0x7465646279746573ULL ^ k1} {}

  constexpr void update(std::span<std::uint8_t const> bytes) noexcept {
    for (std::uint8_t b : bytes) push(b);
  }
  constexpr void update(std::string_view bytes) noexcept {
    for (char c : bytes) push(static_cast<std::uint8_t>(c));
  }
  // The eight bytes of `value`, least significant first.
  constexpr void update_u64_le(std::uint64_t value) noexcept {
    for (int i = 0; i < 8; ++i) push(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  constexpr SipHash128 finish() const noexcept {
    SipHash13x128 s = *this;
    std::uint64_t const last = s.tail_ | (s.length_ << 56);
    s.compress(last);
    s.v2_ ^= 0xeeULL;
    s.rounds(3);
    std::uint64_t const h1 = s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
    s.v1_ ^= 0xddULL;
    s.rounds(3);
    std::uint64_t const h2 = s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
    return {h1, h2};
  }

 private:
  constexpr void push(std::uint8_t b) noexcept {
    tail_ |= std::uint64_t{b} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  constexpr void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    rounds(1);
    v0_ ^= m;
  }
  constexpr void rounds(int n) noexcept {
    for (int i = 0; i < n; ++i) {
      v0_ += v1_; v1_ = std::rotl(v1_, 13); v1_ ^= v0_; v0_ = std::rotl(v0_, 32);
      v2_ += v3_; v3_ = std::rotl(v3_, 16); v3_ ^= v2_;
      v0_ += v3_; v3_ = std::rotl(v3_, 21); v3_ ^= v0_;
      v2_ += v1_; v1_ = std::rotl(v1_, 17); v1_ ^= v2_; v2_ = std::rotl(v2_, 32);
    }
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // bytes of the word being filled
  std::uint64_t length_ = 0;  // bytes taken so far
};

// SipHash-1-3-128 of `message` under the key (k0, k1).
constexpr SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                   std::span<std::uint8_t const> message) noexcept {
  SipHash13x128 s{k0, k1};
  s.update(message);
  return s.finish();
}

// The hash of a table key: SipHash-1-3-128 with k0 = 0 and k1 = `hash_key` over
// the key's length in bytes as an unsigned 64-bit little-endian integer,
// followed by the key's bytes.
constexpr SipHash128 key_hash(std::uint64_t hash_key, std::string_view key) noexcept {
  SipHash13x128 s{0, hash_key};
  s.update_u64_le(key.size());
  s.update(key);
  return s.finish();
}

// One displacement pair of a table.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
  friend constexpr bool operator==(Displacement, Displacement) = default;
};

// g: which of `count` displacement pairs a key with hash `h` uses (count > 0).
constexpr std::size_t displacement_index(SipHash128 h, std::size_t count) noexcept {
  return static_cast<std::size_t>((h.h1 >> 32) % count);
}

// The slot, among `slot_count` (> 0), that pair `d` gives a key with hash `h`:
// ((d2 + f1 * d1 + f2) mod 2^32) mod slot_count, with f1 and f2 the low 32
// bits of h1 and h2.
constexpr std::size_t displaced_slot(SipHash128 h, Displacement d, std::size_t slot_count) noexcept {
  auto const f1 = static_cast<std::uint32_t>(h.h1);
  auto const f2 = static_cast<std::uint32_t>(h.h2);
  std::uint32_t const mixed = d.d2 + f1 * d.d1 + f2;  // unsigned: wraps mod 2^32
  return static_cast<std::size_t>(mixed) % slot_count;
}

// A perfect-hash table from `Entry::path` to Entry: every key of the table sits
// in the slot its hash and displacement pair give it.
template <typename Entry>
struct PerfectHashTable {
  std::span<Displacement const> displacements;
  std::span<Entry const> slots;
  std::uint64_t hash_key;
};

// The entry whose path is exactly `key` (same length, same bytes), or null.
// One hash and one comparison.
template <typename Entry>
constexpr Entry const* lookup(PerfectHashTable<Entry> const& table, std::string_view key) noexcept {
  // A table without displacement pairs (or slots) holds nothing.
  if (table.displacements.empty() || table.slots.empty()) return nullptr;
  SipHash128 const h = key_hash(table.hash_key, key);
  // The key's hash picks a displacement pair, and the pair the slot.
  Displacement const d = table.displacements[displacement_index(h, table.displacements.size())];
  Entry const& entry = table.slots[displaced_slot(h, d, table.slots.size())];
  // Only the exact key answers: another key may hash to the same slot.
  return entry.path == key ? &entry : nullptr;
}

}  // namespace varnel::config
