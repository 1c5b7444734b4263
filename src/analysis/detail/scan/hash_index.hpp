#pragma once
// An open-addressing hash map from integer keys (64-bit unless narrower keys are known to
// suffice) to small values, whose insert replaces the value of a present key and returns the
// previous one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "detail/scan/probe_table.hpp"
#include "platform/hash.hpp"

namespace morvale::analysis {

template <typename V, typename K = std::uint64_t>
class HashIndex {
 public:
  explicit HashIndex(std::size_t expected = 0) : table_(expected) {}

  std::optional<V> insert(K key, V value) {
    if (key == EMPTY_KEY) {
      const bool had = has_empty_key_;
      const V previous = empty_key_value_;
      has_empty_key_ = true;
      empty_key_value_ = value;
      return had ? std::optional<V>(previous) : std::nullopt;
    }
    for (std::size_t i = home(key);; i = table_.next(i)) {
      Slot& s = table_[i];
      if (s.key == key) {
        const V previous = s.value;
        s.value = value;
        return previous;
      }
      if (s.key == EMPTY_KEY) {
        s = Slot{key, value};
        table_.filled(is_empty, mixed_key);
        return std::nullopt;
      }
    }
  }

  std::optional<V> find(K key) const {
    if (key == EMPTY_KEY) return has_empty_key_ ? std::optional<V>(empty_key_value_) : std::nullopt;
    for (std::size_t i = home(key);; i = table_.next(i)) {
      const Slot& s = table_[i];
      if (s.key == key) return s.value;
      if (s.key == EMPTY_KEY) return std::nullopt;
    }
  }

  // Hints the cache about a key that will be looked up soon.
  void prefetch(K key) const { __builtin_prefetch(&table_[home(key)]); }

  std::size_t size() const { return table_.used() + (has_empty_key_ ? 1 : 0); }

 private:
  static constexpr K EMPTY_KEY = 0;  // held outside the table

  struct Slot {
    K key = EMPTY_KEY;
    V value{};
  };

  static bool is_empty(const Slot& s) { return s.key == EMPTY_KEY; }
  static std::size_t mixed_key(const Slot& s) {
    return static_cast<std::size_t>(platform::splitmix_mix(s.key));
  }
  std::size_t home(K key) const {
    return table_.slot_of(static_cast<std::size_t>(platform::splitmix_mix(key)));
  }

  ProbeTable<Slot> table_;
  bool has_empty_key_ = false;
  V empty_key_value_{};
};

// The insert of the recurring-sequence maps: stores value for key, returns the previous value.
template <typename V, typename K>
std::optional<V> hash_index_insert(HashIndex<V, K>& map, std::type_identity_t<K> key,
                                   std::type_identity_t<V> value) {
  return map.insert(key, value);
}

}  // namespace morvale::analysis