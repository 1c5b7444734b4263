#pragma once
// A folder read as the concatenation of its files.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/types.hpp"

namespace morvale {

struct FolderInput {
  std::vector<std::uint8_t> bytes;                                    // concatenated members
  std::vector<RegionSpan> files;                                      // one span per member
  std::optional<std::pair<std::uint64_t, std::uint64_t>> main_exe;    // [start, end) of the main program
};

std::expected<FolderInput, std::string> collect_folder(const std::filesystem::path& path);
StructureInfo folder_structure(std::vector<RegionSpan> files);

}  // namespace morvale
