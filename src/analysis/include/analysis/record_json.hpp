#pragma once
// The whole Analysis record as one JSON object (the developer probe prints it; tests read it).
#include <string>
#include <string_view>

#include "analysis/types.hpp"

namespace morvale::analysis {

// Keys in record order; every float as the shortest text that reads back as the same 64-bit
// value (32-bit floats widened exactly first); seeds as 16 lower-case hex digits.
std::string analysis_json(const Analysis& analysis);
// {"error": TEXT}
std::string error_json(std::string_view message);

}  // namespace morvale::analysis