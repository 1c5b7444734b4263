#pragma once
// The last-position map of the recurring-sequence scan: 64-bit window hash → position of the
// last examined window with that hash. A slot holds only the position and 32 bits of the mixed
// key (8 bytes instead of 16); when those bits agree, the full keys are recomputed from the
// bytes at both positions, so the map answers exactly as one keyed by the whole hash.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "detail/scan/probe_table.hpp"

namespace morvale::analysis {

// The 64-bit hash of the 32-byte window at p.
std::uint64_t repeat_window_hash(const std::uint8_t* p);

class WindowIndex {
 public:
  WindowIndex(const std::uint8_t* bytes, std::size_t expected) : bytes_(bytes), table_(expected) {}

  // Stores position for the window there (tag: 32 bits of its mixed hash); returns the
  // position previously stored for the same hash.
  std::optional<std::uint32_t> insert(std::uint32_t tag, std::uint32_t position) {
    std::optional<std::uint64_t> key;  // computed only when a tag agrees
    for (std::size_t i = table_.slot_of(tag);; i = table_.next(i)) {
      Slot& s = table_[i];
      if (s.position == EMPTY) {
        s = Slot{position, tag};
        table_.filled(is_empty, [](const Slot& e) { return std::size_t{e.tag}; });
        return std::nullopt;
      }
      if (s.tag != tag) continue;
      if (!key) key = repeat_window_hash(bytes_ + position);
      if (repeat_window_hash(bytes_ + s.position) == *key) {
        const std::uint32_t previous = s.position;
        s.position = position;
        return previous;
      }
    }
  }

 private:
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFF;  // positions stay below 2^28

  struct Slot {
    std::uint32_t position = EMPTY;
    std::uint32_t tag = 0;
  };

  static bool is_empty(const Slot& s) { return s.position == EMPTY; }

  const std::uint8_t* bytes_;
  ProbeTable<Slot> table_;
};

}  // namespace morvale::analysis