#include "analysis/scan/repeats.hpp"

namespace morvale {

RepeatScan find_repeats(std::span<const std::uint8_t>) { return {}; }

}  // namespace morvale
