#pragma once
// Format recognition: a fixed chain of tests from the most to the least specific format.
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/types.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

// Never fails: anything unrecognised is a "binary file". name is used only for its extension.
// Once a stop is requested the readers give up within a few thousand steps and the result is
// only good for dropping.
StructureInfo detect_structure(std::span<const std::uint8_t> bytes, std::string_view name,
                               const platform::StopRequest& stop = {});

// True when the first min(n, 65,536) bytes are more than 95 % text bytes.
bool looks_like_text(std::span<const std::uint8_t> bytes);

}  // namespace morvale::analysis