#pragma once
// How the readers and parsers give up once a stop is requested: their long loops look at the
// request every few thousand steps and throw, and the recognition chain's containment drops
// the attempt.
#include <cstdint>

#include "platform/stop_request.hpp"

namespace morvale::analysis {

// What a reader throws when a stop is requested.
struct ReadingStopped {};

// Looks at the stop request once every 4,096 steps of a loop.
inline void check_stop(const platform::StopRequest& stop, std::uint64_t step) {
  if (step % 4096 == 0 && stop.requested()) throw ReadingStopped{};
}

}  // namespace morvale::analysis
