#include "analysis/formats/readers.hpp"

namespace morvale {

// Not recognised yet: the chain goes on.
std::optional<StructureInfo> read_macho_file(Bytes) { return std::nullopt; }
std::optional<StructureInfo> read_universal(Bytes) { return std::nullopt; }

}  // namespace morvale
