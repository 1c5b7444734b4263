#pragma once
// An open-addressing hash map from integer keys (64-bit unless narrower keys are known to
// suffice) to small values, whose insert replaces the value of a present key and returns the
// previous one. Linear probing over a power-of-two table that
// is sized up front and doubles when it gets 70 % full, so inserts allocate only on growth.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/hash.hpp"

namespace morvale {

template <typename V, typename K = std::uint64_t>
class HashIndex {
 public:
  explicit HashIndex(std::size_t expected = 0) : slots_(capacity_for(expected)), mask_(slots_.size() - 1) {}

  std::optional<V> insert(K key, V value) {
    if (key == EMPTY_KEY) {
      const bool had = has_empty_key_;
      const V previous = empty_key_value_;
      has_empty_key_ = true;
      empty_key_value_ = value;
      return had ? std::optional<V>(previous) : std::nullopt;
    }
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) {
        const V previous = s.value;
        s.value = value;
        return previous;
      }
      if (s.key == EMPTY_KEY) {
        s = Slot{key, value};
        if (++used_ * 10 > slots_.size() * 7) grow();
        return std::nullopt;
      }
    }
  }

  std::optional<V> find(K key) const {
    if (key == EMPTY_KEY) return has_empty_key_ ? std::optional<V>(empty_key_value_) : std::nullopt;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == EMPTY_KEY) return std::nullopt;
    }
  }

  // Hints the cache about a key that will be looked up soon.
  void prefetch(K key) const { __builtin_prefetch(&slots_[home(key)]); }

  std::size_t size() const { return used_ + (has_empty_key_ ? 1 : 0); }

 private:
  static constexpr K EMPTY_KEY = 0;  // held outside the table

  struct Slot {
    K key = EMPTY_KEY;
    V value{};
  };

  static std::size_t capacity_for(std::size_t expected) {
    return std::bit_ceil(std::max<std::size_t>(16, expected / 7 * 10 + 10));
  }

  std::size_t home(K key) const { return static_cast<std::size_t>(splitmix_mix(key)) & mask_; }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == EMPTY_KEY) continue;
      std::size_t i = home(s.key);
      while (slots_[i].key != EMPTY_KEY) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t used_ = 0;
  bool has_empty_key_ = false;
  V empty_key_value_{};
};

// The insert of the recurring-sequence maps: stores value for key, returns the previous value.
template <typename V, typename K>
std::optional<V> hash_index_insert(HashIndex<V, K>& map, std::type_identity_t<K> key, std::type_identity_t<V> value) {
  return map.insert(key, value);
}

}  // namespace morvale
