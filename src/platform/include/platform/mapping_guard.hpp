#pragma once
// Survives a mapped file that shrinks under its reader. Another program truncating the file
// turns every read of a page past the new end into SIGBUS, which would kill the process. The
// guard's handler recognises a fault inside one of our registered read-only mappings, maps zero
// pages over the rest of that mapping so the read can go on, and marks the mapping damaged; the
// owner checks the mark when its reading is done. Faults anywhere else keep their previous
// action.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvale::platform::mapping_guard {

// A registered mapping; at most this many are guarded at a time.
inline constexpr std::size_t GUARD_SLOTS = 64;

// Registers [begin, begin + size); nothing when every slot is taken. Installs the handler on the
// first call.
std::optional<std::size_t> watch(const void* begin, std::size_t size);
// Forgets the slot; call before the mapping is unmapped.
void forget(std::size_t slot);
// Whether a read inside the slot's mapping faulted since it was registered.
bool damaged(std::size_t slot);

}  // namespace morvale::platform::mapping_guard
