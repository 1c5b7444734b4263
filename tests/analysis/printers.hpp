#pragma once
// Readable failure messages for the analysis records.
#include <ostream>

#include "analysis/types.hpp"

namespace morvale::analysis {

inline void PrintTo(const RegionSpan& s, std::ostream* os) {
  *os << "{\"" << s.name << "\", " << s.offset << ", " << s.size << ", kind "
      << static_cast<int>(s.kind) << "}";
}

}  // namespace morvale::analysis