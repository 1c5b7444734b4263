// ZIP archives and ZIP-based packages as a test of the recognition chain.
#include "detail/formats/zip.hpp"

#include <utility>

namespace morvale::analysis {

std::optional<StructureInfo> read_zip(Bytes bytes, std::string_view extension,
                                      const platform::StopRequest& stop) {
  auto dir = read_zip_directory(bytes, stop);
  if (!dir) return std::nullopt;
  return zip_structure(std::move(*dir), extension, bytes, kind_by_extension);
}

}  // namespace morvale::analysis