#pragma once
// For a death-test child that checks what running short of memory does: limits the process's
// address space (ulimit -v) to what it holds now plus a headroom, so that the outcome depends on
// the headroom alone, not on how much the test binary happens to have mapped.
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace morvale::testing {

// AddressSanitizer reserves terabytes of address space for its shadow and ends the process
// instead of failing an allocation, so there an address-space limit tells nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#else
inline constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif
inline constexpr const char* ADDRESS_SPACE_UNLIMITED_WHY =
    "AddressSanitizer ends the process rather than fail an allocation past ulimit -v";

inline void limit_address_space_growth(std::size_t headroom) {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::uint64_t held_kib = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> held_kib;
      break;
    }
  }
  if (held_kib == 0) std::abort();  // no /proc: the test cannot say anything
  const rlim_t limit = held_kib * 1024 + headroom;
  const rlimit both{limit, limit};
  if (setrlimit(RLIMIT_AS, &both) != 0) std::abort();
}

}  // namespace morvale::testing
