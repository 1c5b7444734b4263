#pragma once
// Shared constructors and helpers of the format readers.
#include <string>
#include <string_view>

#include "analysis/types.hpp"

namespace morvale::analysis {

// The most different libraries a reader keeps: real programs name a few hundred at most, and a
// file that names millions of different strings would otherwise be held name by name.
inline constexpr std::size_t MAX_LIBRARIES = 4096;

StructureInfo new_structure(Family family, std::string_view label);
RegionSpan new_region_span(std::string_view name, RegionKind kind, std::uint64_t offset,
                           std::uint64_t size);

// Lower-case extension of a file name ('/' and '\' both separate components); empty for
// dot-files, names without a dot, names ending in '.', and "..".
std::string lowercase_extension(std::string_view name);

// The family's text name ("Pe", "Elf", ...), which also enters the identity text.
std::string_view family_name(Family family);
void fmt_family(Family family, std::string& sink);

}  // namespace morvale::analysis