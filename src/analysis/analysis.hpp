#pragma once
// The byte analysis: one file or folder becomes one read-only Analysis record.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/text.hpp"
#include "analysis/types.hpp"
#include "platform/stop_request.hpp"

namespace morvale {

// Called with a fraction in 0..1 and the name of the stage about to run.
using AnalysisProgress = std::function<void(float, std::string_view)>;

// What a collected folder adds to its concatenated bytes.
struct FolderLayout {
  std::span<const RegionSpan> files;  // one span per member
  std::optional<std::pair<std::uint64_t, std::uint64_t>>
      main_exe;  // [start, end) of the main program
};

// The text an analysis gives up with when a stop is requested; only the program's end asks for
// one (a superseded analysis runs to its end), so it is never shown.
inline constexpr std::string_view ANALYSIS_STOPPED = "the analysis was stopped";

std::expected<Analysis, std::string> analyse_path(const std::filesystem::path& path,
                                                  const AnalysisProgress& progress = {},
                                                  const platform::StopRequest& stop = {});
std::expected<Analysis, std::string> analyse_bytes(std::string_view name,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::optional<FolderLayout> folder,
                                                   const AnalysisProgress& progress = {},
                                                   const platform::StopRequest& stop = {});

// The title of an input: its product name, else the stem of its file name.
std::string display_name(const Analysis& analysis);
// Appends two lower-case hexadecimal digits per byte.
void hex_string(std::span<const std::uint8_t> bytes, std::string& out);
// Index of the region holding offset (the nearest one when none holds it); 0 without regions.
std::size_t region_at(const Analysis& analysis, std::uint64_t offset);
std::size_t region_index(std::span<const Region> regions, std::uint64_t offset);
// The byte histogram of [a, b) estimated from the byte profile.
std::array<double, 256> range_histogram(const Analysis& analysis, std::uint64_t a, std::uint64_t b);

}  // namespace morvale
