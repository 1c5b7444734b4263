#pragma once
// Readable ASCII and UTF-16 strings of an input.
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/types.hpp"

namespace morvale {

struct StringScan {
  std::vector<ExtractedString> strings;  // at most 480, in offset order
  std::uint64_t string_count = 0;        // runs of 6 or more characters
};

StringScan extract_strings(std::span<const std::uint8_t> bytes);

}  // namespace morvale
