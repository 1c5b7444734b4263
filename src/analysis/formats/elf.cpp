#include "analysis/formats/readers.hpp"

namespace morvale {

// Not recognised yet: the chain goes on.
std::optional<StructureInfo> read_elf(Bytes) { return std::nullopt; }

}  // namespace morvale
