/*
 * Ignoring its path, collect_folder always returns the error below; folder_structure labels a
 * Folder structure with its file count, e.g. 3 spans give "application folder (3 files)", and
 * keeps the spans as its regions.
 */
#include "analysis/formats/folder.hpp"

#include "analysis/formats/structure.hpp"

namespace morvale {

std::expected<FolderInput, std::string> collect_folder(const std::filesystem::path&) {
  return std::unexpected(std::string("the folder contains no readable files"));
}

StructureInfo folder_structure(std::vector<RegionSpan> files) {
  StructureInfo s = new_structure(Family::Folder, "application folder (" + std::to_string(files.size()) + " files)");
  s.regions = std::move(files);
  return s;
}

}  // namespace morvale
