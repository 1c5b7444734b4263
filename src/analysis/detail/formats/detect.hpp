#pragma once
// Format recognition: a fixed chain of tests from the most to the least specific format.
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/types.hpp"

namespace morvale::analysis {

// Never fails: anything unrecognised is a "binary file". name is used only for its extension.
StructureInfo detect_structure(std::span<const std::uint8_t> bytes, std::string_view name);

// True when the first min(n, 65,536) bytes are more than 95 % text bytes.
bool looks_like_text(std::span<const std::uint8_t> bytes);

}  // namespace morvale::analysis