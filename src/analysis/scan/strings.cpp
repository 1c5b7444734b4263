/*
 * Returns an empty StringScan, with no strings and a zero count, for any input.
 */
#include "analysis/scan/strings.hpp"

namespace morvale {

StringScan extract_strings(std::span<const std::uint8_t>) { return {}; }

}  // namespace morvale
