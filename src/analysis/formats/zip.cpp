#include "analysis/formats/readers.hpp"

namespace morvale {

// Not recognised yet: the chain goes on.
std::optional<StructureInfo> read_zip(Bytes, std::string_view) { return std::nullopt; }

}  // namespace morvale
