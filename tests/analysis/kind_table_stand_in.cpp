// Stand-in for the extension table until the format readers land; the real definition wins.
#include "analysis/formats/readers.hpp"
#include "analysis/formats/structure.hpp"

namespace morvale {

__attribute__((weak)) RegionKind kind_by_extension(std::string_view name) {
  const std::string ext = lowercase_extension(name);
  if (ext == "exe" || ext == "dll") return RegionKind::Code;
  if (ext == "txt") return RegionKind::TextData;
  return RegionKind::Data;
}

}  // namespace morvale
