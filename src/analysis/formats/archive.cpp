/*
 * Labels the input a static library archive without reading any of its bytes.
 */
#include "analysis/formats/readers.hpp"
#include "analysis/formats/structure.hpp"

namespace morvale {

StructureInfo read_static_archive(Bytes) { return new_structure(Family::Archive, "static library archive"); }

}  // namespace morvale
