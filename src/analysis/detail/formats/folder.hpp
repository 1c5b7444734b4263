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
#include "platform/stop_request.hpp"

namespace morvale::analysis {

inline constexpr int FOLDER_MAX_DEPTH = 16;
inline constexpr std::size_t FOLDER_MAX_FILES = 20'000;
inline constexpr std::uint64_t FOLDER_MAX_BYTES = 1'610'612'736;

// One file found by the walk.
struct WalkEntry {
  std::string rel_path;        // relative to the root folder, '/' separated
  std::filesystem::path path;  // the full path as the platform holds it
  std::uint64_t size = 0;      // length from the file's metadata
};

struct FolderInput {
  std::vector<std::uint8_t> bytes;  // concatenated members
  std::vector<RegionSpan> files;    // one span per member
  std::optional<std::pair<std::uint64_t, std::uint64_t>>
      main_exe;  // [start, end) of the main program
};

// Appends every non-empty file below folder, depth-first, names sorted by their UTF-8 bytes.
// Links (symbolic links, junctions) are never followed. A stop request ends the walk between
// two entries, with what it has found so far.
void walk_folder(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                 std::vector<WalkEntry>& entries, const platform::StopRequest& stop = {});

// Gives up, with the folder error, when a stop is requested.
std::expected<FolderInput, std::string> collect_folder(const std::filesystem::path& path,
                                                       const platform::StopRequest& stop = {});
StructureInfo folder_structure(std::vector<RegionSpan> files);

namespace detail {
// collect_folder with another byte budget, so tests can reach it with small files.
std::expected<FolderInput, std::string> collect_folder_within(
    const std::filesystem::path& path, std::uint64_t max_bytes,
    const platform::StopRequest& stop = {});
}  // namespace detail

}  // namespace morvale::analysis