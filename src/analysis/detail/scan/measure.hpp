#pragma once
// The window samples and the byte profile of one input in a single pass over its bytes.
#include <vector>

#include "detail/scan/stats.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

struct Measurements {
  std::vector<WindowSample> samples;
  double window_size = 0;
  std::vector<ProfileCounts> byte_profile;
};

// Equal to window_samples(bytes) and byte_profile(bytes). Large inputs, whose windows are never
// widened, are read once: each profile window counts the sample windows that start inside it.
// A requested stop skips the profile windows not yet counted (the result is then incomplete).
Measurements measure_windows(Bytes bytes, const platform::StopRequest& stop = {});

}  // namespace morvale::analysis