#pragma once
// The Mach-O summariser shared by the single-image and universal readers.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "detail/exe/macho_parser.hpp"
#include "analysis/types.hpp"

namespace morvale::analysis {

// Processor name of a Mach-O cputype ("x86-64", "ARM64", ..., "unknown CPU").
std::string_view macho_arch(std::uint32_t cputype);

// Fills info from an image that starts at byte base of the buffer and spans extent bytes:
// labels, regions, entry offset, libraries and export count.
void read_macho(StructureInfo& info, const exe::MachoImage& image, std::uint64_t base,
                std::uint64_t extent, const platform::StopRequest& stop = {});

// The linked libraries without imports: each path other than the "self" placeholder, named by
// its last component, with count 0; duplicates stay. At most MAX_LIBRARIES are kept.
std::vector<Library> macho_libraries(std::span<const std::string_view> paths);

}  // namespace morvale::analysis