#pragma once
// The slot storage the scan's hash maps share: a power-of-two table probed linearly, sized up
// front for the expected count and doubled when it gets 70 % full, so that inserts allocate
// only on growth. The maps decide what a slot holds, when it is empty and where it belongs.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace morvale::analysis {

template <typename Slot>
class ProbeTable {
 public:
  explicit ProbeTable(std::size_t expected)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, expected / 7 * 10 + 10))),
        mask_(slots_.size() - 1) {}

  std::size_t slot_of(std::size_t hash) const { return hash & mask_; }
  std::size_t next(std::size_t i) const { return (i + 1) & mask_; }
  Slot& operator[](std::size_t i) { return slots_[i]; }
  const Slot& operator[](std::size_t i) const { return slots_[i]; }
  std::size_t used() const { return used_; }

  // Call after an empty slot was filled. is_empty(slot) tells a free slot; home(slot) is the
  // hash that places an occupied one again after growth.
  template <typename IsEmpty, typename Home>
  void filled(IsEmpty is_empty, Home home) {
    if (++used_ * 10 > slots_.size() * 7) grow(is_empty, home);
  }

 private:
  template <typename IsEmpty, typename Home>
  void grow(IsEmpty is_empty, Home home) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (is_empty(s)) continue;
      std::size_t i = slot_of(home(s));
      while (!is_empty(slots_[i])) i = next(i);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t used_ = 0;
};

}  // namespace morvale::analysis